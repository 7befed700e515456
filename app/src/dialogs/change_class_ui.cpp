// 分類を変える: the class change of the whole range, and the move of the selected points.

#include <imgui.h>

#include "commands/class_commands.h"
#include "dialogs/class_windows_logic.h"
#include "dialogs/tool_window_widgets.h"
#include "dialogs/tool_windows.h"
#include "panels/class_widgets.h"
#include "panels/kit/text_styles.h"
#include "panels/kit/tool_buttons.h"
#include "state/app_state.h"

namespace zelphar {
namespace {

constexpr float kWindowWidth = 240;
constexpr float kClassComboWidth = 190;

void change_class_controls(ToolWindowFrame& f) {
  const AppState& app = f.state;
  ClassChoices& choices = f.tabs.class_choices;
  const ClassTable& table = app.work.class_table;
  ImGui::TextUnformatted("変える前の分類");
  int64_t chosen = 0;
  const int64_t from = choices.change_from ? *choices.change_from : kAllVisibleSource;
  if (choice_combo("##edit_from", kClassComboWidth, change_from_label(choices, table),
                   source_class_choices(app.work.class_counts, table), from, chosen)) {
    choices.change_from.reset();
    if (chosen != kAllVisibleSource) choices.change_from = static_cast<uint8_t>(chosen);
  }
  ImGui::TextUnformatted("変えた後の分類");
  if (choice_combo("##edit_to", kClassComboWidth, class_name_of(table, choices.target),
                   change_target_choices(present_class_codes(app), table), choices.target, chosen))
    choices.target = static_cast<uint8_t>(chosen);
  if (tool_button("実行", false) && app.work.cloud) f.commands.push_back(ApplyClassChange{});
}

void selected_points_section(ToolWindowFrame& f) {
  const AppState& app = f.state;
  const uint64_t n = flagged_count(app.work.selection_mask);
  const SelectedPointsRow row = selected_points_row(app, n);
  tag_chip(selected_chip_text(n).c_str());
  ImGui::BeginDisabled(!row.undo_enabled);
  if (ImGui::Button("直前に戻す")) f.commands.push_back(UndoInvalidPoints{});
  ImGui::EndDisabled();
  ImGui::SameLine();
  ImGui::BeginDisabled(!row.clear_enabled);
  if (ImGui::Button("選択を外す")) f.commands.push_back(ClearMarks{});
  ImGui::EndDisabled();
  ImGui::BeginDisabled(!row.move_enabled);
  invalid_target_combo(app, f.tabs.class_choices, row.move_enabled, ReclassForm::Small, f.commands);
  ImGui::EndDisabled();
  if (!app.messages.operation_message.empty()) caption_label(app.messages.operation_message.c_str());
}

}  // namespace

void draw_change_class_window(ToolWindowFrame& f) {
  if (!f.state.view.change_class_open) return;
  bool open = true;
  if (begin_tool_window("分類を変える", kWindowWidth, {WindowPlace::FromLeft, 545, 135}, &open, true)) {
    ImGui::BeginDisabled(!can_run(f.state));
    if (ImGui::CollapsingHeader("分類を変える（範囲ぜんぶ）")) change_class_controls(f);
    ImGui::SetNextItemOpen(true, ImGuiCond_Once);
    if (ImGui::CollapsingHeader("選んだ点を分類へ移す")) selected_points_section(f);
    ImGui::EndDisabled();
  }
  end_tool_window(true);
  if (!open) f.commands.push_back(ShowToolWindow{ToolWindow::ChangeClass, false});
}

}  // namespace zelphar
