/*
 * Draws the yes/no popup from texts looked up afresh in each frame, and turns a click into a
 * queued command instead of changing the state itself. A target that has vanished closes the
 * dialog before any ImGui call, so no pushed style is left behind.
 */
#include "dialogs/confirm_logic.h"
#include "dialogs/dialog_widgets.h"
#include "panels/kit/text_styles.h"
#include "state/app_state.h"

namespace zelphar {

void PendingConfirm::draw(DialogFrame& f) {
  const std::optional<ConfirmQuestion> q = pending_question(f.state, *this);
  if (!q) {
    f.commands.push_back(CloseDialog{});
    return;
  }
  ImGui::PushStyleColor(ImGuiCol_ModalWindowDimBg, ImVec4(0, 0, 0, 100 / 255.f));
  ImGui::OpenPopup("##pending_confirm");
  centre_next_window();
  if (ImGui::BeginPopupModal("##pending_confirm", nullptr,
                             ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoTitleBar)) {
    ImGui::TextUnformatted(q->question.c_str());
    caption_label(q->detail.c_str());
    bool answered = false;
    // The action waits until the jobs are idle; the cancel button lies outside the disabled block
    // and stays usable.
    ImGui::BeginDisabled(!all_jobs_idle(f.state));
    if (ImGui::Button(q->first_button.c_str())) {
      f.commands.push_back(AnswerConfirm{});
      answered = true;
    }
    ImGui::EndDisabled();
    ImGui::SameLine();
    if (ImGui::Button("キャンセル")) {
      f.commands.push_back(CloseDialog{});
      answered = true;
    }
    if (answered) ImGui::CloseCurrentPopup();
    ImGui::EndPopup();
  }
  ImGui::PopStyleColor();
}

}  // namespace zelphar
