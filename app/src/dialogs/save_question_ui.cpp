#include "dialogs/save_question_ui.h"

#include "dialogs/dialog_widgets.h"

namespace zelphar {

void save_question_window(DialogFrame& f, const char* title, const char* text, const char* go_on_label,
                          Command go_on) {
  bool open = true;
  centre_next_window();
  if (ImGui::Begin(title, &open, kDialogFlags)) {
    ImGui::TextUnformatted(text);
    save_choice_row(f);
    if (ImGui::Button(go_on_label)) f.commands.push_back(std::move(go_on));
    ImGui::SameLine();
    if (ImGui::Button("キャンセル")) f.commands.push_back(CloseDialog{});
  }
  ImGui::End();
  if (!open) f.commands.push_back(CloseDialog{});
}

}  // namespace zelphar
