/*
 * Draws the range and point-selection tools, with clicks queued as commands. The range buttons
 * read shape and vertices from the clipping tab even when another page draws them, so the pages
 * show one common range. The selection toolbar also changes the add-or-remove mode and the outline
 * directly in f.view.tools, and passes that mode on in its shape commands.
 */
#include "panels/tabs/range_tools.h"

#include <imgui.h>

#include "commands/selection_commands.h"
#include "panels/class_widgets.h"
#include "panels/kit/tool_buttons.h"
#include "panels/panel_widgets.h"
#include "panels/tabs/tab_frame.h"
#include "panels/titled_group.h"
#include "panels/tool_tabs_logic.h"
#include "state/app_state.h"
#include "view/view_coords.h"

namespace zelphar {

void range_shape_buttons(TabFrame& f, std::initializer_list<RangeShapeButton> buttons) {
  const ClipShape current = f.state.tabs.of<ClipTab>().clip_shape;
  GroupRow row;
  for (const RangeShapeButton& b : buttons) {
    row.next();
    if (tool_button(b.label, current == b.shape)) f.commands.push_back(ChooseClipShape{b.shape});
  }
}

void range_confirm_button(TabFrame& f) {
  const ClipTab& clip = f.state.tabs.of<ClipTab>();
  // Returning before SameLine leaves no gap when the button is hidden, so the next button takes
  // its place.
  if (!polygon_closable(clip.clip_shape == ClipShape::Polygon, clip.range_points.size())) return;
  if (tool_button("確定", false)) f.commands.push_back(CloseRangePolygon{});
  ImGui::SameLine();
}

void range_clear_button(TabFrame& f) {
  if (tool_button("範囲を消す", false)) f.commands.push_back(ClearRange{});
}

void range_select_toolbar(TabFrame& f) {
  ViewTools& tools = f.view.tools;
  const SelectShape current = f.state.tabs.select_shape;
  GroupRow row(kToolRowHeight);
  // With frames 20 high and a spacing of 4 the pair is 2 * 20 + 4 = 44 high, the height next()
  // centres it by.
  row.next(2 * ImGui::GetFrameHeight() + ImGui::GetStyle().ItemSpacing.y);  // the two radios, stacked
  ImGui::BeginGroup();
  if (ImGui::RadioButton("選ぶ", tools.select_adds)) tools.select_adds = true;
  if (ImGui::RadioButton("外す", !tools.select_adds)) tools.select_adds = false;
  ImGui::EndGroup();
  const struct {
    const char* label;
    SelectShape shape;
  } shapes[] = {{"四角", SelectShape::Rectangle},
                {"円", SelectShape::Circle},
                {"多角形", SelectShape::Polygon},
                {"手書き", SelectShape::Freehand}};
  for (const auto& s : shapes) {
    row.next();
    if (tool_button(s.label, current == s.shape))
      f.commands.push_back(ChooseSelectShape{s.shape, tools.select_adds});
  }
  if (polygon_closable(current == SelectShape::Polygon, tools.select_stroke.size())) {
    row.next();
    if (tool_button("確定", false)) {
      // The command is built from the outline, so it has to be queued before the outline is
      // cleared.
      f.commands.push_back(SelectInShape{SelectShape::Polygon, tools.select_stroke, view_frame_of(f.state),
                                         tools.select_adds});
      tools.select_stroke.clear();
    }
  }
  row.next();
  if (tool_button("全て外す", false)) {
    f.commands.push_back(ClearMarks{});
    // Drops a half-drawn outline too, so it cannot be confirmed afterwards.
    tools.select_stroke.clear();
  }
  item_hover_text("選んだ点（マゼンタ色）をすべて外します");
  // Ending a tool means choosing the shape None, so without an active tool there is nothing to end
  // and the button is hidden.
  if (current != SelectShape::None) {
    row.next();
    if (tool_button("終了", false))
      f.commands.push_back(ChooseSelectShape{SelectShape::None, tools.select_adds});
  }
}

void selected_points_class_row(TabFrame& f) {
  GroupRow row(kToolRowHeight);
  row.next(ImGui::GetFrameHeight());
  invalid_target_combo(f.state, f.class_choices, any_marked(f.state.work.selection_mask), ReclassForm::Large,
                       f.commands);
}

}  // namespace zelphar
