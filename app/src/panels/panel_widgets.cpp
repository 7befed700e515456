#include "panels/panel_widgets.h"

namespace zelphar {

float bar_height() {
  return ImGui::GetFrameHeight() + 2 * ImGui::GetStyle().WindowPadding.y;
}

bool begin_panel(const char* id, float x, float y, float w, float h) {
  ImGui::SetNextWindowPos(ImVec2(x, y));
  ImGui::SetNextWindowSize(ImVec2(w, h));
  return ImGui::Begin(id, nullptr, kPanelFlags);
}

ImVec4 warning_colour(bool dark) {
  return dark ? ImVec4(255 / 255.f, 150 / 255.f, 60 / 255.f, 1) : ImVec4(200 / 255.f, 60 / 255.f, 0, 1);
}

void caption_label(bool dark, const std::string& text) {
  const ImVec4 grey = dark ? ImVec4(160 / 255.f, 166 / 255.f, 174 / 255.f, 1)
                           : ImVec4(105 / 255.f, 113 / 255.f, 123 / 255.f, 1);
  ImGui::TextColored(grey, "%s", text.c_str());
}

void vertical_separator() {
  ImGui::SameLine();
  ImGui::TextDisabled("|");
  ImGui::SameLine();
}

}  // namespace zelphar
