#include "dialogs/tool_window_widgets.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "panels/kit/text_styles.h"
#include "panels/kit/tool_buttons.h"

namespace zelphar {
namespace {

constexpr float kCornerRadius = 6.0f;
constexpr float kCompactSpacing = 2.0f;

void place_next(const WindowSpot& spot) {
  const ImGuiViewport* vp = ImGui::GetMainViewport();
  const ImVec2 centre(vp->WorkPos.x + vp->WorkSize.x * 0.5f, vp->WorkPos.y + vp->WorkSize.y * 0.5f);
  switch (spot.place) {
    case WindowPlace::Centred:
      ImGui::SetNextWindowPos(centre, ImGuiCond_Always, ImVec2(0.5f, 0.5f));
      break;
    case WindowPlace::CentreStart:
      ImGui::SetNextWindowPos(centre, ImGuiCond_Appearing, ImVec2(0.5f, 0.5f));
      break;
    case WindowPlace::FromRight:
      ImGui::SetNextWindowPos(ImVec2(vp->WorkPos.x + vp->WorkSize.x - spot.a, vp->WorkPos.y + spot.b),
                              ImGuiCond_Appearing);
      break;
    case WindowPlace::FromLeft:
      ImGui::SetNextWindowPos(ImVec2(vp->WorkPos.x + spot.a, vp->WorkPos.y + spot.b), ImGuiCond_Appearing);
      break;
  }
}

}  // namespace

bool begin_tool_window(const char* title, float width, WindowSpot spot, bool* open, bool compact) {
  place_next(spot);
  ImGui::SetNextWindowSizeConstraints(ImVec2(width, 0), ImVec2(FLT_MAX, FLT_MAX));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, kCornerRadius);
  ImGuiWindowFlags flags = ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoResize |
                           ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoSavedSettings;
  if (spot.place == WindowPlace::Centred) flags |= ImGuiWindowFlags_NoMove;
  const bool shown = ImGui::Begin(title, open, flags);
  if (compact) {
    // A font rasterised at the compact size, not the body font scaled (blurred glyphs);
    // the title bar, drawn by Begin, keeps the ordinary size.
    ImGui::PushFont(text_font(kTextSizes.compact_window));
    ImGui::SetWindowFontScale(1);
    ImGui::SetWindowFontScale(kTextSizes.compact_window / ImGui::GetFontSize());
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(ImGui::GetStyle().ItemSpacing.x, kCompactSpacing));
  }
  return shown;
}

void end_tool_window(bool compact) {
  if (compact) {
    ImGui::PopStyleVar();
    ImGui::SetWindowFontScale(1);  // the scale stays with the window into the next frame's title
    ImGui::PopFont();
  }
  ImGui::End();
  ImGui::PopStyleVar();
}

bool accent_button(const char* label, bool enabled) {
  ImGui::BeginDisabled(!enabled);
  const bool pressed = primary_button(label);
  ImGui::EndDisabled();
  return pressed;
}

bool length_drag_value(const char* id, double& metres, bool in_cm, double min, double max) {
  double shown = in_cm ? metres * 100.0 : metres;
  const double lo = in_cm ? min * 100.0 : min, hi = in_cm ? max * 100.0 : max;
  ImGui::SetNextItemWidth(90);
  const bool changed = ImGui::DragScalar(id, ImGuiDataType_Double, &shown, in_cm ? 1.0f : 0.01f, &lo, &hi,
                                         in_cm ? "%.0f cm" : "%.2f m", ImGuiSliderFlags_AlwaysClamp);
  if (changed) metres = std::clamp(in_cm ? shown / 100.0 : shown, min, max);
  return changed;
}

bool colour_field(Rgb& colour) {
  float rgb[3] = {colour.r / 255.0f, colour.g / 255.0f, colour.b / 255.0f};
  if (!ImGui::ColorEdit3("##colour", rgb, ImGuiColorEditFlags_NoInputs)) return false;
  auto byte = [](float v) { return static_cast<uint8_t>(std::clamp(v, 0.0f, 1.0f) * 255 + 0.5f); };
  colour = {byte(rgb[0]), byte(rgb[1]), byte(rgb[2])};
  return true;
}

bool name_field(std::string& name, float width) {
  std::array<char, 256> buffer{};
  std::strncpy(buffer.data(), name.c_str(), buffer.size() - 1);
  ImGui::SetNextItemWidth(width);
  if (!ImGui::InputText("##name", buffer.data(), buffer.size())) return false;
  name = buffer.data();
  return true;
}

void tool_caption(const std::string& text) {
  const ScopedTextSize size(kTextSizes.caption);
  ImGui::PushStyleColor(ImGuiCol_Text, ImGui::GetStyle().Colors[ImGuiCol_TextDisabled]);
  ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + 220);
  ImGui::TextUnformatted(text.c_str());
  ImGui::PopTextWrapPos();
  ImGui::PopStyleColor();
}

}  // namespace zelphar
