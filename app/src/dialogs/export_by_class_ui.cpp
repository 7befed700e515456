/*
 * Lets the user pick a range, a format and the classes to export, editing the dialog's fields in
 * place. Counting comes first in each frame, so a range picked now gets its rows in the next one.
 * The export and cancel buttons only queue commands.
 */
#include "dialogs/dialog_widgets.h"
#include "dialogs/export_by_class_logic.h"
#include "dialogs/tool_window_widgets.h"
#include "state/app_state.h"
#include "state/range_region.h"
#include "zelphar/text_format.h"

namespace zelphar {
namespace {

// A disabled choice can still be the selected one: greying it out does not change the range.
void range_choice(ExportByClassDialog& d, ExportRange value, const char* label, bool enabled) {
  ImGui::BeginDisabled(!enabled);
  if (ImGui::RadioButton(label, d.range == value)) d.range = value;
  ImGui::EndDisabled();
}

}  // namespace

void ExportByClassDialog::draw(DialogFrame& f) {
  const AppState& app = f.state;
  count_classes_in_range(app, *this);
  centre_next_window();
  if (ImGui::Begin("分類別にエクスポート", nullptr, kDialogFlags)) {
    const std::vector<uint8_t>& mask = app.work.selection_mask;
    const bool any_marked = std::any_of(mask.begin(), mask.end(), [](uint8_t b) { return b != 0; });
    ImGui::TextUnformatted("書き出す範囲");
    range_choice(*this, ExportRange::Marked, "選んだ点（マゼンタ）", any_marked);
    range_choice(*this, ExportRange::Drawn, "クリッピングの範囲の中",
                 range_region(app.tabs.of<ClipTab>()).has_value());
    range_choice(*this, ExportRange::Whole, "全体", true);
    ImGui::Separator();
    ImGui::TextUnformatted("ファイル形式");
    if (ImGui::RadioButton("LAZ", !text)) text = false;
    if (ImGui::RadioButton("テキスト（北 東 標高 …）", text)) text = true;
    ImGui::Separator();
    ImGui::TextUnformatted("書き出す分類（分類ごとに別のファイルにします。混ぜません）");
    if (rows.empty()) tool_caption("この範囲には点がありません");
    for (const auto& [code, n] : rows) {
      // A code past the class table keeps its row, with an empty name.
      const std::string name = code < app.work.class_table.size() ? app.work.class_table[code].name : "";
      // ImGui hides what follows ## but counts it in the widget's id, so two classes with the same
      // name and count stay separate checkboxes.
      const std::string label = format_text("{}（{} 点）##{}", name, n, code);
      ImGui::Checkbox(label.c_str(), &checked[code]);
    }
    if (!app.messages.operation_message.empty()) tool_caption(app.messages.operation_message);
    if (ImGui::Button("書き出す…")) f.commands.push_back(ConfirmExportByClass{});
    ImGui::SameLine();
    if (ImGui::Button("キャンセル")) f.commands.push_back(CloseDialog{});
  }
  ImGui::End();
}

}  // namespace zelphar
