// The column of buttons over the 3-D view's top-left corner: 全体, 上, 斜め and the lock.

#include <algorithm>
#include <cmath>

#include "panels/kit/theme.h"
#include "panels/kit/tool_buttons.h"
#include "panels/ui_side.h"
#include "state/view_state.h"

namespace zelphar {
namespace {

constexpr float kStripOffset = 8, kStripMargin = 3;
constexpr float kStripFillFactor = 0.85f;

float faded(float channel) {
  return std::clamp(std::round(channel * 255 * kStripFillFactor), 0.0f, 255.0f) / 255;
}

}  // namespace

void draw_view_overlay_buttons(PanelFrame& f, float corner_x, float corner_y) {
  const ViewState& view = f.view;
  const ThemePalette& p = current_palette();
  const ImVec4 fill = to_vec4(p.window_fill);
  ImGui::SetNextWindowPos(ImVec2(corner_x + kStripOffset, corner_y + kStripOffset));
  ImGui::PushStyleColor(ImGuiCol_WindowBg,
                        ImVec4(faded(fill.x), faded(fill.y), faded(fill.z), faded(fill.w)));
  ImGui::PushStyleColor(ImGuiCol_Border, to_vec4(p.window_stroke));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(kStripMargin, kStripMargin));
  ImGui::Begin("view_strip", nullptr,
               ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_AlwaysAutoResize |
                   ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoMove |
                   ImGuiWindowFlags_NoFocusOnAppearing);
  if (icon_tip_button("view_fit", "全体", "全体を見る", false)) f.commands.push_back(FitWholeCloud{});
  const bool locked = view.view_locked;
  ImGui::BeginDisabled(locked);
  if (icon_tip_button("view_top", "上", "真上から見る", false) && !locked)
    f.commands.push_back(SetViewDirection{0, 89.9});
  if (icon_tip_button("view_iso", "斜め", "斜めから見る", false) && !locked)
    f.commands.push_back(SetViewDirection{45, 35.264});
  ImGui::EndDisabled();
  if (icon_tip_button(locked ? "view_lock" : "view_unlock", locked ? "固定中" : "固定",
                      locked ? "固定を解除" : "向きを固定（回転しなくなります。移動と拡大縮小はできます）",
                      locked))
    f.commands.push_back(ToggleViewLock{});
  ImGui::End();
  ImGui::PopStyleVar();
  ImGui::PopStyleColor(2);
}

}  // namespace zelphar
