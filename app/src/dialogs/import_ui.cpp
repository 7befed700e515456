/*
 * Draws the import window anew each frame straight from the dialog's rows. The check box, colour
 * and name widgets edit a row in place, and the row checks and the confirm button then judge those
 * same rows. The two buttons at the bottom only queue a command.
 */
#include <filesystem>

#include "dialogs/dialog_widgets.h"
#include "dialogs/import_logic.h"
#include "dialogs/tool_window_widgets.h"
#include "state/app_state.h"
#include "zelphar/text_format.h"
#include "zelphar/utf8.h"

namespace zelphar {
namespace {

constexpr float kNameFieldWidth = 180;

}  // namespace

void ImportDialog::draw(DialogFrame& f) {
  const AppState& app = f.state;
  centre_next_window();
  if (ImGui::Begin("インポート（点を足す）", nullptr, kDialogFlags)) {
    ImGui::TextUnformatted(("ファイル: " + path_utf8(utf8_path(path).filename())).c_str());
    ImGui::Separator();
    for (size_t i = 0; i < rows.size(); ++i) {
      ImGui::PushID(static_cast<int>(i));
      // Taken before the name field is drawn, so a renamed row shows its changed clash one frame
      // later; the name error below already sees the new text.
      const bool clash = import_code_clashes(app, *this, i);
      ImportClassRow& row = rows[i];
      ImGui::Checkbox("##take", &row.checked);
      ImGui::SameLine();
      colour_field(row.colour);
      ImGui::SameLine();
      name_field(row.name, kNameFieldWidth);
      ImGui::SameLine();
      tool_caption(format_text("{} 点", counts[i]));
      if (row.checked) {
        // A name error hides the clash note, and an unchecked row shows neither.
        if (const std::optional<std::string> warning = validate_class_name(app, *this, i)) {
          const ImVec4 orange = app.view.dark_theme ? ImVec4(1.0f, 150 / 255.f, 60 / 255.f, 1)
                                                    : ImVec4(200 / 255.f, 60 / 255.f, 0, 1);
          ImGui::TextColored(orange, "%s", ("　⚠ " + *warning).c_str());
        } else if (clash) {
          tool_caption(kImportCodeClashText);
        }
      }
      ImGui::PopID();
    }
    ImGui::Separator();
    ImGui::BeginDisabled(!import_allowed(app, *this));
    if (ImGui::Button("取り込む")) f.commands.push_back(ConfirmImport{});
    ImGui::EndDisabled();
    ImGui::SameLine();
    if (ImGui::Button("キャンセル")) f.commands.push_back(CloseDialog{});
  }
  // ImGui wants End after each Begin, even when Begin returned false.
  ImGui::End();
}

}  // namespace zelphar
