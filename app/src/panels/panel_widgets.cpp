/*
 * Wraps Dear ImGui calls for the docked panels and keeps nothing between frames. begin_panel
 * pushes two style variables that end_panel pops, so the two have to pair up even when the panel
 * is not visible. item_hover_text looks at the last item submitted, so it has to come straight
 * after the item it explains.
 */
#include "panels/panel_widgets.h"

#include <imgui_internal.h>

#include <algorithm>
#include <string>

namespace zelphar {

float bar_height() {
  return ImGui::GetFrameHeight() + 2 * kPanelPadding.y;
}

bool begin_panel(const char* id, float x, float y, float w, float h) {
  ImGui::SetNextWindowPos(ImVec2(x, y));
  ImGui::SetNextWindowSize(ImVec2(w, h));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 0);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, kPanelPadding);
  return ImGui::Begin(id, nullptr, kPanelFlags);
}

void end_panel() {
  ImGui::End();
  ImGui::PopStyleVar(2);
}

void vertical_separator() {
  ImGui::SameLine();
  ImGui::SeparatorEx(ImGuiSeparatorFlags_Vertical);
  ImGui::SameLine();
}

void truncated_label(const char* text, float width) {
  if (ImGui::CalcTextSize(text).x <= width) {
    ImGui::TextUnformatted(text);
    return;
  }
  const char* const ellipsis = "…";
  // Room for the text beside the ellipsis: width 100 and an ellipsis of 12 leave 88. When it is
  // negative, the first character already fails and only the ellipsis is drawn.
  const float room = width - ImGui::CalcTextSize(ellipsis).x;
  // Cut at a character boundary of the UTF-8 text.
  std::string cut;
  for (const char* p = text; *p;) {
    const char* next = p + 1;
    while ((*next & 0xC0) == 0x80) ++next;
    const std::string longer = cut + std::string(p, next);
    if (ImGui::CalcTextSize(longer.c_str()).x > room) break;
    cut = longer;
    p = next;
  }
  cut += ellipsis;
  ImGui::TextUnformatted(cut.c_str());
  if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s", text);
}

void item_hover_text(const char* text) {
  if (ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled)) ImGui::SetTooltip("%s", text);
}

bool colour_button(const char* id, Rgb& colour) {
  float rgb[3] = {colour.r / 255.f, colour.g / 255.f, colour.b / 255.f};
  if (!ImGui::ColorEdit3(id, rgb, ImGuiColorEditFlags_NoInputs | ImGuiColorEditFlags_NoLabel)) return false;
  // Adding 0.5 rounds to the nearest step, so 0.5 gives 128, and the clamp keeps the cast within a
  // byte.
  const auto byte = [](float v) { return static_cast<uint8_t>(std::clamp(v, 0.f, 1.f) * 255.f + 0.5f); };
  colour = Rgb{byte(rgb[0]), byte(rgb[1]), byte(rgb[2])};
  return true;
}

}  // namespace zelphar
