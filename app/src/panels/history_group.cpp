// The undo and redo of the tool panel: Ctrl+Z / Ctrl+Shift+Z on every page, and the
// group 履歴 with 戻る and 進む on the clipping and filter pages.

#include "panels/history_group.h"

#include "panels/panel_logic.h"
#include "panels/panel_widgets.h"
#include "panels/tabs/tab_frame.h"
#include "panels/titled_group.h"
#include "state/app_state.h"

namespace zelphar {
namespace {

// A press of Z with exactly these modifiers, taken out of the input so that no widget
// drawn later sees it.
bool take_z(bool shift) {
  ImGuiIO& io = ImGui::GetIO();
  if (!io.KeyCtrl || io.KeyShift != shift || io.KeyAlt) return false;
  const int z = ImGui::GetKeyIndex(ImGuiKey_Z);
  if (z < 0 || z >= 512 || !ImGui::IsKeyPressed(z, false)) return false;
  io.KeysDown[z] = false;
  io.KeysDownDuration[z] = -1.0f;
  return true;
}

}  // namespace

HistoryRequest take_history_shortcuts(const AppState& app) {
  HistoryRequest r;
  if (!editing_idle(app) || ImGui::IsAnyItemActive() || ImGui::GetIO().WantTextInput) return r;
  r.redo = take_z(true);
  if (!r.redo) r.undo = take_z(false);
  return r;
}

void draw_history_group(const AppState& app, HistoryRequest& request) {
  const bool idle = editing_idle(app);
  titled_group("履歴", [&] {
    GroupRow row;
    row.next();
    if (tool_button_if(idle && app.work.edits.can_undo(), "戻る")) request.undo = true;
    row.next();
    if (tool_button_if(idle && app.work.edits.can_redo(), "進む")) request.redo = true;
  });
  ImGui::SameLine();
}

void queue_history_step(const AppState& app, const HistoryRequest& request, std::vector<Command>& commands) {
  if (request.undo && app.work.edits.can_undo()) {
    commands.push_back(Undo{});
  } else if (request.redo && app.work.edits.can_redo()) {
    commands.push_back(Redo{});
  }
}

}  // namespace zelphar
