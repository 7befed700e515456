/*
 * Draws a question with the saving buttons, a button that goes on without saving, and a cancel
 * button. The caller supplies the texts and the command to go on with, and each choice ends as a
 * queued command.
 */
#include "dialogs/save_question_ui.h"

#include "dialogs/dialog_widgets.h"
#include "state/app_state.h"

namespace zelphar {
namespace {

constexpr const char* kWaitForWorkSaveText = "作業ファイルを保存しています。終わるまでお待ちください";

}  // namespace

void save_question_window(DialogFrame& f, const char* title, const char* text, const char* go_on_label,
                          Command go_on) {
  bool open = true;
  centre_next_window();
  if (ImGui::Begin(title, &open, kDialogFlags)) {
    ImGui::TextUnformatted(text);
    save_choice_row(f);
    // Going on while a work file is being written would drop that save unseen.
    const bool saving = f.state.jobs.work_file.has_value();
    if (command_button(go_on_label, !saving, true)) f.commands.push_back(std::move(go_on));
    // A disabled item normally reports no hover; the flag lets the tooltip explain why the button
    // is off.
    if (saving && ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled))
      ImGui::SetTooltip("%s", kWaitForWorkSaveText);
    ImGui::SameLine();
    if (ImGui::Button("キャンセル")) f.commands.push_back(CloseDialog{});
  }
  ImGui::End();
  // The title bar's × queues the same command as キャンセル.
  if (!open) f.commands.push_back(CloseDialog{});
}

}  // namespace zelphar
