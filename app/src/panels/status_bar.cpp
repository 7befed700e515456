// The status bar: the points of the work and the coordinate zone on the left; the cursor
// readout, the projection switch, the point-size menu and the frame rate on the right.

#include <imgui_internal.h>

#include "panels/kit/text_styles.h"
#include "panels/panel_logic.h"
#include "panels/panel_widgets.h"
#include "panels/ui_side.h"
#include "state/app_state.h"

namespace zelphar {
namespace {

float button_width(const char* label) {
  return ImGui::CalcTextSize(label).x + 2 * ImGui::GetStyle().FramePadding.x;
}

float caption_width(const char* text) {
  const ScopedTextSize size(kTextSizes.caption);
  return ImGui::CalcTextSize(text).x;
}

void point_size_menu(PanelFrame& f, const std::string& label) {
  if (ImGui::Button(label.c_str())) ImGui::OpenPopup("point_size_menu");
  if (!ImGui::BeginPopup("point_size_menu")) return;
  for (uint32_t i = 0; i < kPointSizeTable.size(); ++i) {
    const std::string item = point_size_item(i);
    if (ImGui::Selectable(item.c_str(), i == f.view.point_size_level)) f.commands.push_back(SetPointSize{i});
  }
  ImGui::EndPopup();
}

// From the end of the left part to the right edge: readout | projection, point size | fps.
void status_bar_controls(PanelFrame& f) {
  const ImGuiStyle& style = ImGui::GetStyle();
  const std::string fps = frame_rate_text(f.view.fps_estimate);
  const std::string size_label = point_size_label(f.view.point_size_level);
  const char* projection = f.view.camera.ortho ? "3D 平行投影" : "3D 透視投影";
  const float separator = 1 + 2 * style.ItemSpacing.x;
  const float controls = separator + button_width(projection) + style.ItemSpacing.x +
                         button_width(size_label.c_str()) + separator + caption_width(fps.c_str());
  const float right = ImGui::GetWindowContentRegionMax().x;
  ImGui::SameLine();
  const float readout = right - controls - ImGui::GetCursorPosX() - style.ItemSpacing.x;
  const std::string text = cursor_readout_text(f.state);
  if (readout > 0) truncated_label(text.c_str(), readout);
  ImGui::SameLine(right - controls);
  ImGui::SeparatorEx(ImGuiSeparatorFlags_Vertical);
  ImGui::SameLine();
  if (ImGui::Button(projection)) f.commands.push_back(ToggleProjection{});
  ImGui::SameLine();
  point_size_menu(f, size_label);
  vertical_separator();
  caption_label(fps.c_str());
}

}  // namespace

void draw_status_bar(PanelFrame& f) {
  ViewArea& a = f.view.area;
  const float h = bar_height();
  if (begin_panel("##status_bar", a.x, a.y + a.h - h, a.w, h)) {
    const StatusBarTexts t = status_bar_texts(f.state);
    ImGui::TextUnformatted(t.counts.c_str());
    if (t.thinning) {
      ImGui::SameLine();
      warning_label(t.thinning->c_str());
    }
    vertical_separator();
    caption_label(t.zone.c_str());
    status_bar_controls(f);
  }
  end_panel();
  a.h -= h;
}

}  // namespace zelphar
