// 無効点: how many points are flagged, the range tools that flag and unflag them, and the
// move of the flagged points to a class.

#include <imgui.h>

#include "dialogs/class_windows_logic.h"
#include "dialogs/tool_window_widgets.h"
#include "dialogs/tool_windows.h"
#include "panels/class_widgets.h"
#include "panels/kit/text_styles.h"
#include "panels/kit/tool_buttons.h"
#include "panels/panel_widgets.h"
#include "state/app_state.h"

namespace zelphar {
namespace {

constexpr float kWindowWidth = 230;
constexpr uint8_t kInvalidClass = 255;

// The count of flagged points, the visibility of their class and the button that clears the marks.
// The widgets change nothing themselves; they queue commands.
void invalid_points_row(ToolWindowFrame& f, uint64_t n, WrapRow& row) {
  const AppState& app = f.state;
  row.next(ImGui::CalcTextSize(flagged_chip_text(n).c_str()).x + 14);
  tag_chip(flagged_chip_text(n).c_str());
  // Index 255 exists only in a table of at least 256 entries; with a shorter one the check box is
  // left out.
  if (app.work.class_table.size() > kInvalidClass) {
    // The check box works on a copy, because the table is read-only here and SetClassVisible
    // carries the new value.
    bool shown = app.work.class_table[kInvalidClass].visible;
    row.next_button("表示");
    if (ImGui::Checkbox("表示", &shown)) f.commands.push_back(SetClassVisible{kInvalidClass, shown});
  }
  row.next_button("印を外す");
  ImGui::BeginDisabled(n == 0);
  if (small_tool_button("印を外す", false)) f.commands.push_back(ClearMarks{});
  ImGui::EndDisabled();
}

// The highlighted button follows the tab's clip_shape, read once before the loop, so a press shows
// only after its command has run.
void shape_buttons(ToolWindowFrame& f, WrapRow& row) {
  const ClipShape current = f.tabs.of<ClipTab>().clip_shape;
  const struct {
    const char* label;
    ClipShape shape;
  } shapes[] = {{"四角", ClipShape::Rectangle}, {"円", ClipShape::Circle}, {"多角形", ClipShape::Polygon}};
  for (const auto& s : shapes) {
    row.next_button(s.label);
    if (small_tool_button(s.label, current == s.shape)) {
      // Queued ahead of the shape choice, so measuring is asked to stop first.
      f.commands.push_back(StopMeasuring{});
      f.commands.push_back(ChooseClipShape{s.shape});
    }
  }
}

// The side, shape and ending of a range are held in ClipTab. The side buttons and the two buttons
// that drop a range write there directly, while the other tools queue commands. Which buttons
// appear or are enabled comes from `r`, so a change made in this row reaches them in the next
// frame.
void invalid_range_toolbar(ToolWindowFrame& f, WrapRow& row) {
  ClipTab& clip = f.tabs.of<ClipTab>();
  const InvalidRangeRow r = invalid_range_row(f.state);  // as the range was before this row
  row.next_button("内側", false);
  if (ImGui::RadioButton("内側", clip.range_keep_inside)) clip.range_keep_inside = true;
  row.next_button("外側", false);
  if (ImGui::RadioButton("外側", !clip.range_keep_inside)) clip.range_keep_inside = false;
  row.next(4);
  vertical_separator();
  shape_buttons(f, row);
  if (r.confirm_shown) {
    row.next_button("確定");
    if (small_tool_button("確定", false)) f.commands.push_back(CloseRangePolygon{});
  }
  row.next(4);
  vertical_separator();
  // Built after the radio buttons, so the labels already fit a side changed in this frame.
  const std::array<std::string, 2> marks = range_mark_labels(clip.range_keep_inside);
  ImGui::BeginDisabled(!r.marks_enabled);
  for (size_t i = 0; i < marks.size(); ++i) {
    row.next_button(marks[i].c_str());
    ImGui::PushID(static_cast<int>(i));
    // The first button sends SelectRange{false}, the second SelectRange{true}.
    if (small_tool_button(marks[i].c_str(), false)) f.commands.push_back(SelectRange{i == 1});
    ImGui::PopID();
  }
  ImGui::EndDisabled();
  row.next(4);
  vertical_separator();
  row.next_button("直前に戻す");
  ImGui::BeginDisabled(!r.undo_enabled);
  if (small_tool_button("直前に戻す", false)) f.commands.push_back(UndoInvalidPoints{});
  ImGui::EndDisabled();
  if (r.end_shown) {
    row.next_button("終了");
    if (small_tool_button("終了", false)) {
      // Drops the chosen shape and the points collected so far; range_shape is left as it is.
      clip.clip_shape = ClipShape::None;
      clip.range_points.clear();
    }
  }
  if (r.clear_shown) {
    row.next_button("範囲を消す");
    if (small_tool_button("範囲を消す", false)) {
      clip.clip_shape = ClipShape::None;
      // The counterpart of 終了: it drops range_shape and leaves range_points alone.
      clip.range_shape.reset();
    }
  }
}

}  // namespace

void draw_invalid_points_window(ToolWindowFrame& f) {
  FilterTab& tab = f.tabs.of<FilterTab>();
  if (!tab.invalid_window_open) return;
  if (begin_tool_window("無効点", kWindowWidth, {WindowPlace::FromLeft, 305, 135}, &tab.invalid_window_open,
                        true)) {
    // Covers all three sections. Disabled states add up in ImGui, so an inner BeginDisabled(false)
    // cannot enable a tool while can_run is false.
    ImGui::BeginDisabled(!can_run(f.state));
    // Counted in every frame the window shows: one pass over the mask's bytes.
    const uint64_t n = flagged_count(f.state.work.selection_mask);
    titled_section("無効点", [&](WrapRow& row) { invalid_points_row(f, n, row); });
    titled_section("無効点を範囲で直す", [&](WrapRow& row) { invalid_range_toolbar(f, row); });
    titled_section("無効点の分類を変える", [&](WrapRow&) {
      ImGui::BeginDisabled(n == 0);
      invalid_target_combo(f.state, f.tabs.class_choices, n != 0, ReclassForm::Small, f.commands);
      ImGui::EndDisabled();
    });
    // Ends before the message, so that the text is not dimmed along with the tools.
    ImGui::EndDisabled();
    if (!tab.window_open && !f.state.messages.operation_message.empty())
      tool_caption(f.state.messages.operation_message);
  }
  // Called whether or not begin_tool_window returned true.
  end_tool_window(true);
}

}  // namespace zelphar
