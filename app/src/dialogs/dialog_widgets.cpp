/*
 * Shared pieces of the dialogs: centring, a button that can explain why it is off, and a row of
 * two save buttons that only queue commands.
 */
#include "dialogs/dialog_widgets.h"

#include "state/app_state.h"

namespace zelphar {
namespace {

constexpr const char* kNotYetText = "この版にはまだありません";

}  // namespace

void centre_next_window() {
  const ImGuiViewport* vp = ImGui::GetMainViewport();
  // The pivot is the window's middle and the position is set at each call, so a window that
  // resizes to its content stays centred.
  ImGui::SetNextWindowPos(vp->GetCenter(), ImGuiCond_Always, ImVec2(0.5f, 0.5f));
}

bool command_button(const char* label, bool enabled, bool available) {
  ImGui::BeginDisabled(!enabled || !available);
  const bool pressed = ImGui::Button(label);
  ImGui::EndDisabled();
  // A disabled item reports no hover unless AllowWhenDisabled is given.
  if (!available && ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled))
    ImGui::SetTooltip("%s", kNotYetText);
  return pressed;
}

void save_choice_row(DialogFrame& f) {
  const AppState& app = f.state;
  const bool saving = app.jobs.save || app.jobs.work_file;
  if (command_button("作業を保存（.tqk）…", !saving, f.can_save_work)) f.commands.push_back(SaveWorkFile{});
  ImGui::SameLine();
  // Besides an idle save, this needs a cloud with a source path and no running export.
  const bool named = !saving && app.work.cloud && app.work.source_path && !app.jobs.export_files;
  if (command_button("名前を付けて保存…", named, f.can_save_points_as)) f.commands.push_back(SavePointsAs{});
}

}  // namespace zelphar
