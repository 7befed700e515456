// The tool panel: the current page's groups.

#include "panels/history_group.h"
#include "panels/panel_widgets.h"
#include "panels/tabs/tab_frame.h"
#include "panels/ui_side.h"
#include "state/app_state.h"

namespace zelphar {
namespace {

constexpr float kToolPanelHeight = 64;

}  // namespace

void draw_tool_panel(PanelFrame& f) {
  ViewArea& a = f.view.area;
  if (begin_panel("##tool_panel", a.x, a.y, a.w, kToolPanelHeight)) {
    HistoryRequest history = take_history_shortcuts(f.state);
    if (f.tabs.current == ToolTab::Clip || f.tabs.current == ToolTab::Filter)
      draw_history_group(f.state, history);
    TabFrame tab{f.state, f.view, f.commands, f.view.dark_theme};
    for_each_tab(f.tabs.pages, [&](auto& page) {
      if (std::decay_t<decltype(page)>::kTab == f.tabs.current) page.draw(tab);
    });
    queue_history_step(f.state, history, f.commands);
  }
  ImGui::End();
  a.y += kToolPanelHeight;
  a.h -= kToolPanelHeight;
}

}  // namespace zelphar
