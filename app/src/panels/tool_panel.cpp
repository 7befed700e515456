// The tool panel: the 履歴 group on the editing pages, the current page's groups in a row
// that scrolls sideways, and the undo and redo shortcuts of every page.

#include "panels/kit/tool_buttons.h"
#include "panels/panel_logic.h"
#include "panels/panel_widgets.h"
#include "panels/tabs/tab_frame.h"
#include "panels/titled_group.h"
#include "panels/ui_side.h"
#include "state/app_state.h"

namespace zelphar {
namespace {

struct HistoryRequests {
  bool undo = false, redo = false;
};

// Takes Ctrl+Z (or Ctrl+Shift+Z) out of this frame's input, so no widget drawn later
// sees it.
bool take_shortcut(bool shift) {
  ImGuiIO& io = ImGui::GetIO();
  if (!io.KeyCtrl || io.KeyShift != shift) return false;
  const int z = ImGui::GetKeyIndex(ImGuiKey_Z);
  if (z < 0 || z >= IM_ARRAYSIZE(io.KeysDown) || !ImGui::IsKeyPressed(z, false)) return false;
  io.KeysDown[z] = false;
  io.KeysDownDuration[z] = -1.0f;
  return true;
}

void take_shortcuts(bool idle, HistoryRequests& r) {
  if (!idle || ImGui::GetIO().WantTextInput) return;
  if (take_shortcut(true)) {
    r.redo = true;
  } else if (take_shortcut(false)) {
    r.undo = true;
  }
}

void history_buttons(bool idle, const EditHistory& history, HistoryRequests& r) {
  GroupRow row;
  row.next();
  if (tool_button_if(idle && !history.done.empty(), "戻る")) r.undo = true;
  row.next();
  if (tool_button_if(idle && !history.undone.empty(), "進む")) r.redo = true;
}

float groups_height() {
  return kGroupLineHeight + ImGui::GetStyle().ScrollbarSize + ImGui::GetStyle().ItemSpacing.y;
}

}  // namespace

float tool_panel_height() {
  return groups_height() + 2 * kPanelPadding.y;
}

void draw_tool_panel(PanelFrame& f) {
  ViewArea& a = f.view.area;
  const float h = tool_panel_height();
  if (begin_panel("##tool_panel", a.x, a.y, a.w, h)) {
    const bool idle = editing_idle(f.state);
    const EditHistory& history = f.state.work.edits;
    HistoryRequests requests;
    take_shortcuts(idle, requests);
    if (f.tabs.current == ToolTab::Clip || f.tabs.current == ToolTab::Filter) {
      titled_group("履歴", [&] { history_buttons(idle, history, requests); });
      ImGui::SameLine();
    }
    ImGui::BeginChild("##tool_groups", ImVec2(0, groups_height()), false,
                      ImGuiWindowFlags_HorizontalScrollbar);
    TabFrame tab{f.state, f.view, f.commands, f.view.dark_theme, f.can_save_work, f.can_save_points};
    for_each_tab(f.tabs.pages, [&](auto& page) {
      if (std::decay_t<decltype(page)>::kTab == f.tabs.current) page.draw(tab);
    });
    ImGui::EndChild();
    if (requests.undo && !history.done.empty()) {
      f.commands.push_back(Undo{});
    } else if (requests.redo && !history.undone.empty()) {
      f.commands.push_back(Redo{});
    }
  }
  end_panel();
  a.y += h;
  a.h -= h;
}

}  // namespace zelphar
