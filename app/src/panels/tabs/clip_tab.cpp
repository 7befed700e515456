// クリッピング: the range in plan with its side, section width and height band; confirming
// and clearing it; and the selection of points in the 3-D view.

#include <imgui.h>

#include "panels/kit/tool_buttons.h"
#include "panels/tabs/range_tools.h"
#include "panels/tabs/tab_frame.h"
#include "panels/titled_group.h"
#include "state/app_state.h"
#include "state/tool_tabs.h"

namespace zelphar {
namespace {

constexpr float kValueWidth = 80;
constexpr double kSectionWidthMin = 0.05, kSectionWidthMax = 200;

void range_settings(ClipTab& t) {
  GroupRow side;
  side.next();
  if (ImGui::RadioButton("内側", t.range_keep_inside)) t.range_keep_inside = true;
  side.next();
  if (ImGui::RadioButton("外側", !t.range_keep_inside)) t.range_keep_inside = false;
  GroupRow width;
  width.next();
  ImGui::TextUnformatted("断面の幅");
  width.next();
  ImGui::SetNextItemWidth(kValueWidth);
  ImGui::DragScalar("##section_width", ImGuiDataType_Double, &t.section_width, 0.1f, &kSectionWidthMin,
                    &kSectionWidthMax, "%.2f m", ImGuiSliderFlags_AlwaysClamp);
}

// The limits have no bounds and stay editable while unchecked; a lower limit above the
// upper one is taken as entered.
void height_band(ClipTab& t) {
  const struct {
    const char* label;
    bool* on;
    double* value;
  } bounds[] = {{"下限", &t.range_lower_on, &t.range_lower}, {"上限", &t.range_upper_on, &t.range_upper}};
  for (const auto& b : bounds) {
    GroupRow row;
    row.next();
    ImGui::Checkbox(b.label, b.on);
    row.next();
    ImGui::SetNextItemWidth(kValueWidth);
    ImGui::PushID(b.label);
    ImGui::DragScalar("##bound", ImGuiDataType_Double, b.value, 0.1f, nullptr, nullptr, "%.2f m");
    ImGui::PopID();
  }
}

void operations(TabFrame& f) {
  GroupRow row;
  row.next();
  range_confirm_button(f);
  if (tool_button("描き直す", false)) f.commands.push_back(RedrawRange{});
  row.next();
  range_clear_button(f);
  row.next();
  const bool open = f.state.view.change_class_open;
  if (tool_button("分類を変える", open)) f.commands.push_back(ShowToolWindow{ToolWindow::ChangeClass, !open});
}

}  // namespace

void ClipTab::draw(TabFrame& f) {
  GroupRow groups;
  groups.next();
  titled_group("範囲を決める", [&] {
    range_shape_buttons(f, {{"四角", ClipShape::Rectangle},
                            {"円", ClipShape::Circle},
                            {"多角形", ClipShape::Polygon},
                            {"断面", ClipShape::Section}});
  });
  groups.next();
  titled_group("範囲の設定", [&] { range_settings(*this); });
  groups.next();
  titled_group("高さの範囲", [&] { height_band(*this); });
  groups.next();
  titled_group("操作", [&] { operations(f); });
  groups.next();
  titled_group("点を選ぶ（3D）", [&] { range_select_toolbar(f); });
}

}  // namespace zelphar
