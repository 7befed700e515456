/*
 * Asks where the points of a class should go before it is deleted. The chosen target lives in the
 * dialog between frames, and the delete button queues the deletion followed by the closing. Cancel
 * and the title bar's close box both clear the same flag, which queues the closing alone.
 */
#include <algorithm>

#include "dialogs/delete_class_logic.h"
#include "dialogs/dialog_widgets.h"
#include "state/app_state.h"
#include "state/choice_lists.h"

namespace zelphar {

void DeleteClassDialog::draw(DialogFrame& f) {
  const AppState& app = f.state;
  bool open = true;
  centre_next_window();
  if (ImGui::Begin("分類を削除", &open, kDialogFlags)) {
    const std::string question = delete_class_question(app, *this), detail = delete_class_detail(app, *this);
    ImGui::TextUnformatted(question.c_str());
    ImGui::TextUnformatted(detail.c_str());
    ImGui::SetNextItemWidth(220);
    // The upper_bound below needs these codes in ascending order: target 1 goes into {2, 5} as {1,
    // 2, 5}.
    std::vector<uint8_t> present = present_class_codes(app.work.class_counts, app.work.extra_classes);
    // A target outside the list (class 1, or 0 for class 1 alone) is still offered.
    if (std::find(present.begin(), present.end(), target) == present.end())
      present.insert(std::upper_bound(present.begin(), present.end(), target), target);
    if (ImGui::BeginCombo("##del_to", app.work.class_table[target].name.c_str())) {
      for (const Choice& c : delete_target_choices(present, code, app.work.class_table))
        if (ImGui::Selectable(c.label.c_str(), c.value == target)) target = static_cast<uint8_t>(c.value);
      ImGui::EndCombo();
    }
    // Points cannot move to the class that is being deleted, so the button is off for that choice.
    ImGui::BeginDisabled(target == code);
    const bool confirmed = ImGui::Button("削除する");
    ImGui::EndDisabled();
    if (confirmed) {
      f.commands.push_back(DeleteClass{code, target});
      f.commands.push_back(CloseDialog{});
    }
    ImGui::SameLine();
    if (ImGui::Button("キャンセル")) open = false;
  }
  ImGui::End();
  if (!open) f.commands.push_back(CloseDialog{});
}

}  // namespace zelphar
