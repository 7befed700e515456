// The tool panel: the 履歴 group on the editing pages, the current page's groups in a row
// that scrolls sideways, and the undo and redo shortcuts of every page.

#include "panels/history_group.h"
#include "panels/panel_widgets.h"
#include "panels/tabs/tab_frame.h"
#include "panels/titled_group.h"
#include "panels/ui_side.h"
#include "state/app_state.h"

namespace zelphar {
namespace {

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
    HistoryRequest history = take_history_shortcuts(f.state);
    if (f.tabs.current == ToolTab::Clip || f.tabs.current == ToolTab::Filter)
      draw_history_group(f.state, history);
    ImGui::BeginChild("##tool_groups", ImVec2(0, groups_height()), false,
                      ImGuiWindowFlags_HorizontalScrollbar);
    TabFrame tab{f.state,           f.view,          f.commands,       f.tabs.class_choices,
                 f.view.dark_theme, f.can_save_work, f.can_save_points};
    for_each_tab(f.tabs.pages, [&](auto& page) {
      if (std::decay_t<decltype(page)>::kTab == f.tabs.current) page.draw(tab);
    });
    ImGui::EndChild();
    queue_history_step(f.state, history, f.commands);
  }
  end_panel();
  a.y += h;
  a.h -= h;
}

}  // namespace zelphar
