#include "dialogs/dialog_widgets.h"
#include "dialogs/open_other_logic.h"

namespace zelphar {

void OpenOtherDialog::draw(DialogFrame& f) {
  bool open = true;
  centre_next_window();
  if (ImGui::Begin("別の点群を開く確認", &open, kDialogFlags)) {
    ImGui::TextUnformatted(kOpenOtherText);
    save_choice_row(f);
    if (ImGui::Button("保存しないで開く")) f.commands.push_back(OpenWithoutSaving{});
    ImGui::SameLine();
    if (ImGui::Button("キャンセル")) f.commands.push_back(CloseDialog{});
  }
  ImGui::End();
  if (!open) f.commands.push_back(CloseDialog{});
}

}  // namespace zelphar
