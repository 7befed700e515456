/*
 * Draws the dialog that gives each column of a text file its role, above a sample of the file. The
 * combos write to the dialog at once, and the delimiter combo comes before the grid, so the grid
 * is drawn with the fields and roles of the new split. Opening is possible only with valid roles,
 * and it is queued as a command.
 */
#include "dialogs/dialog_widgets.h"
#include "dialogs/text_columns_logic.h"
#include "state/app_state.h"

namespace zelphar {
namespace {

// Limits the rows drawn, not the lines that are split; the column count still comes from the
// longest line in the whole sample.
constexpr size_t kPreviewRows = 6;

void delimiter_combo(TextColumnsDialog& d) {
  ImGui::TextUnformatted("区切り");
  ImGui::SameLine();
  ImGui::SetNextItemWidth(90);
  if (!ImGui::BeginCombo("##txt_delim", txt_delimiter_label(d.delimiter))) return;
  // Runs through the delimiter values 0 to 3. Choosing the current one again does nothing, so the
  // lines are not split for no reason.
  for (uint8_t v = 0; v < 4; ++v) {
    const auto delimiter = static_cast<TxtDelimiter>(v);
    if (ImGui::Selectable(txt_delimiter_label(delimiter), d.delimiter == delimiter) &&
        d.delimiter != delimiter)
      change_text_delimiter(d, delimiter);
  }
  ImGui::EndCombo();
}

void column_grid(TextColumnsDialog& d) {
  const int columns = static_cast<int>(d.roles.size());
  // ImGui tables need at least one column, and EndTable may be called only after BeginTable
  // returned true.
  if (columns == 0 || !ImGui::BeginTable("txt_grid", columns)) return;
  ImGui::TableNextRow();
  for (int c = 0; c < columns; ++c) {
    ImGui::TableSetColumnIndex(c);
    // The role combos share one label, so the column number tells them apart.
    ImGui::PushID(c);
    ImGui::SetNextItemWidth(80);
    TxtRole& role = d.roles[static_cast<size_t>(c)];
    if (ImGui::BeginCombo("##txt_role", txt_role_label(role))) {
      // Offers the role values 0 to 7 in each column; a role used twice is not refused here but
      // caught by text_roles_valid.
      for (uint8_t v = 0; v < 8; ++v)
        if (ImGui::Selectable(txt_role_label(static_cast<TxtRole>(v)), role == static_cast<TxtRole>(v)))
          role = static_cast<TxtRole>(v);
      ImGui::EndCombo();
    }
    ImGui::PopID();
  }
  for (size_t row = 0; row < d.preview.fields.size() && row < kPreviewRows; ++row) {
    ImGui::TableNextRow();
    for (int c = 0; c < columns; ++c) {
      ImGui::TableSetColumnIndex(c);
      // A line with fewer fields than the longest one leaves its last cells empty.
      if (static_cast<size_t>(c) < d.preview.fields[row].size())
        ImGui::TextUnformatted(d.preview.fields[row][static_cast<size_t>(c)].c_str());
    }
  }
  ImGui::EndTable();
}

}  // namespace

void TextColumnsDialog::draw(DialogFrame& f) {
  // Checked once before the combos, so the warning and the button agree within a frame; a role
  // picked now counts from the next one.
  const bool valid = text_roles_valid(roles);
  centre_next_window();
  if (ImGui::Begin("テキストの列の設定", nullptr, kDialogFlags)) {
    ImGui::Text("ファイル: %s", path.c_str());
    delimiter_combo(*this);
    column_grid(*this);
    if (!valid)
      ImGui::TextColored(f.state.view.dark_theme ? ImVec4(1, 150 / 255.f, 60 / 255.f, 1)
                                                 : ImVec4(200 / 255.f, 60 / 255.f, 0, 1),
                         "%s", kTextRolesWarning);
    ImGui::BeginDisabled(!valid);
    if (ImGui::Button("開く")) f.commands.push_back(ConfirmTextColumns{});
    ImGui::EndDisabled();
    ImGui::SameLine();
    if (ImGui::Button("キャンセル")) f.commands.push_back(CloseDialog{});
  }
  ImGui::End();
}

}  // namespace zelphar
