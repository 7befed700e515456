#include "dialogs/dialog_widgets.h"
#include "dialogs/exit_confirm_logic.h"

namespace zelphar {

void ExitConfirmDialog::draw(DialogFrame& f) {
  bool open = true;
  centre_next_window();
  if (ImGui::Begin("終了の確認", &open, kDialogFlags)) {
    ImGui::TextUnformatted(exit_confirm_text(f.state).c_str());
    save_choice_row(f);
    if (ImGui::Button("保存しないで閉じる")) f.commands.push_back(CloseWithoutSaving{});
    ImGui::SameLine();
    if (ImGui::Button("キャンセル")) f.commands.push_back(CloseDialog{});
  }
  ImGui::End();
  if (!open) f.commands.push_back(CloseDialog{});
}

}  // namespace zelphar
