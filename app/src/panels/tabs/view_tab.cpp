// 表示: view directions and the lock, point colours, shading and the mouse speeds.

#include <array>
#include <string>

#include "panels/kit/theme.h"
#include "panels/kit/tool_buttons.h"
#include "panels/tabs/tab_frame.h"
#include "panels/titled_group.h"
#include "state/app_state.h"
#include "state/tool_tabs.h"

namespace zelphar {
namespace {

constexpr float kShadingSliderWidth = 70, kShadingMax = 3;
constexpr float kSpeedComboWidth = 50;
constexpr uint32_t kSpeedLevels = 5;

struct ViewDirection {
  const char* label;
  double yaw, pitch;
};
// Each row becomes a button in this order, and its angles go into SetViewDirection unchanged. The
// array size has to follow the rows: with too few, the remaining entries would be zeroed and have
// a null label.
constexpr std::array<ViewDirection, 6> kViewDirections{{
    {"上", 0, 89.9},
    {"正面", 0, 0},
    {"背面", 180, 0},
    {"左", 270, 0},
    {"右", 90, 0},
    {"斜め", 45, 35.264},
}};

void view_lock_buttons(TabFrame& f) {
  GroupRow row;
  const bool locked = f.view.view_locked;
  ImGui::BeginDisabled(locked);
  for (const ViewDirection& d : kViewDirections) {
    row.next();
    if (tool_button(d.label, false) && !locked) f.commands.push_back(SetViewDirection{d.yaw, d.pitch});
  }
  // Closed before the lock button, which has to stay clickable while locked, or the view could not
  // be unlocked from here.
  ImGui::EndDisabled();
  row.next();
  if (tool_button(locked ? "固定中" : "固定", locked)) f.commands.push_back(ToggleViewLock{});
  if (ImGui::IsItemHovered())
    ImGui::SetTooltip("%s",
                      locked ? "固定を解除" : "向きを固定（回転しなくなります。移動と拡大縮小はできます）");
}

void colour_mode_buttons(TabFrame& f) {
  GroupRow row;
  const ColourMode mode = f.view.colour_mode;
  row.next();
  if (tool_button("分類色", mode == ColourMode::Classes))
    f.commands.push_back(SetColourMode{ColourMode::Classes});
  row.next();
  // The cloud is tested first, because has_colour can be read only when there is one. Without a
  // cloud or without colours the RGB button is disabled.
  const bool colours = f.state.work.cloud && f.state.work.cloud->has_colour;
  if (tool_button_if(colours, "RGB", mode == ColourMode::Rgb))
    f.commands.push_back(SetColourMode{ColourMode::Rgb});
  row.next();
  if (tool_button("標高", mode == ColourMode::Height))
    f.commands.push_back(SetColourMode{ColourMode::Height});
}

void shading_slider(TabFrame& f) {
  GroupRow row(kToolRowHeight);
  row.next(ImGui::GetFrameHeight());
  // The slider edits a copy, and during a drag each frame with a new value queues another
  // SetShading. The empty format hides the number.
  float strength = f.view.edl_strength;
  ImGui::SetNextItemWidth(kShadingSliderWidth);
  if (ImGui::SliderFloat("##shading", &strength, 0.0f, kShadingMax, ""))
    f.commands.push_back(SetShading{strength});
}

// Levels count from 0 but are shown from 1: level 0 reads "1", and the five levels read 1 to 5.
// `which` tells the command the speed meant, so the three rows share this code.
void speed_row(TabFrame& f, const char* id, MouseSpeedKind which, uint32_t level) {
  GroupRow row(kToolRowHeight);
  row.next(ImGui::GetFrameHeight());
  ImGui::SetNextItemWidth(kSpeedComboWidth);
  const std::string shown = std::to_string(level + 1);
  // A closed list leaves here without EndCombo, which may only follow a BeginCombo that returned
  // true.
  if (!ImGui::BeginCombo(id, shown.c_str())) return;
  for (uint32_t i = 0; i < kSpeedLevels; ++i) {
    const std::string item = std::to_string(i + 1);
    // Choosing the current level again queues nothing.
    if (ImGui::Selectable(item.c_str(), i == level) && i != level)
      f.commands.push_back(SetMouseSpeed{which, i});
  }
  ImGui::EndCombo();
}

}  // namespace

void ViewTab::draw(TabFrame& f) {
  const ViewState& v = f.view;
  GroupRow groups;
  groups.next();
  titled_group("見る向き", [&] { view_lock_buttons(f); });
  groups.next();
  titled_group("色", [&] { colour_mode_buttons(f); });
  groups.next();
  titled_group("陰影", [&] { shading_slider(f); });
  groups.next();
  titled_group("拡大速度", [&] { speed_row(f, "##zoom_speed", MouseSpeedKind::Zoom, v.zoom_speed); });
  groups.next();
  titled_group("回転速度", [&] { speed_row(f, "##rot_speed", MouseSpeedKind::Rotation, v.rot_speed); });
  groups.next();
  titled_group("移動速度", [&] { speed_row(f, "##pan_speed", MouseSpeedKind::Pan, v.pan_speed); });
}

}  // namespace zelphar
