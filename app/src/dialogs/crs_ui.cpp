/*
 * Shows the zone list and the two axis orders, writes each pick straight into the dialog's own
 * fields, and queues a command for open or cancel. The window has no close box, so it is left
 * through those buttons.
 */
#include "dialogs/crs_logic.h"
#include "dialogs/dialog_widgets.h"
#include "zelphar/plane_zone.h"

namespace zelphar {

void CrsChoiceDialog::draw(DialogFrame& f) {
  centre_next_window();
  if (ImGui::Begin("座標系を選んでください", nullptr, kDialogFlags)) {
    ImGui::TextUnformatted(crs_file_line(*this).c_str());
    ImGui::TextDisabled("%s", crs_caption(*this).c_str());
    ImGui::SetNextItemWidth(220);
    if (ImGui::BeginCombo("##crs_zone", zone_choice_text(zone).c_str())) {
      for (uint8_t z = 0; z <= kZoneCount; ++z)
        if (ImGui::Selectable(zone_choice_text(z).c_str(), zone == z)) zone = z;
      ImGui::EndCombo();
    }
    ImGui::Separator();
    ImGui::TextUnformatted("ファイルの並び");
    // RadioButton works on an int, so the 0 and 1 below must stay the numeric values of
    // SurveyOrder and XEast.
    int choice = static_cast<int>(axis);
    ImGui::RadioButton(crs_axis_label(*this, AxisChoice::SurveyOrder).c_str(), &choice, 0);
    ImGui::RadioButton(crs_axis_label(*this, AxisChoice::XEast).c_str(), &choice, 1);
    axis = static_cast<AxisChoice>(choice);
    if (ImGui::Button("開く")) f.commands.push_back(ConfirmCrsChoice{});
    ImGui::SameLine();
    if (ImGui::Button("キャンセル")) f.commands.push_back(CloseDialog{});
  }
  ImGui::End();
}

}  // namespace zelphar
