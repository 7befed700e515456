// フィルタ: one button per filter tool in its group; a click opens the filter window on
// the tool, a second click on the tool shown closes it.

#include "panels/panel_widgets.h"
#include "panels/tabs/tab_frame.h"
#include "panels/titled_group.h"
#include "panels/tool_tabs_logic.h"
#include "state/app_state.h"
#include "state/tool_tabs.h"

namespace zelphar {
namespace {

void tool_buttons(FilterTab& tab, std::span<const FilterKind> kinds) {
  GroupRow row;
  for (const FilterKind kind : kinds) {
    row.next();
    const FilterToolTitles& titles = filter_tool_titles(kind);
    if (tool_button_if(true, titles.caption, tab.window_open && tab.kind == kind)) {
      const FilterWindowChoice choice = filter_button_click(tab.window_open, tab.kind, kind);
      tab.window_open = choice.open;
      tab.kind = choice.kind;
    }
    item_hover_text(titles.title);
  }
}

// 色で分類を移す flips its window; closing it also disarms the eyedropper.
void colour_move_button(FilterTab& tab, bool has_cloud) {
  if (tool_button_if(has_cloud, "色で分類を移す", tab.colour_move_open) && has_cloud) {
    tab.colour_move_open = !tab.colour_move_open;
    if (!tab.colour_move_open) tab.colour_picking = false;
  }
}

}  // namespace

void FilterTab::draw(TabFrame& f) {
  GroupRow groups;
  for (const FilterToolGroup& group : filter_tool_groups()) {
    groups.next();
    titled_group(group.title, [&] { tool_buttons(*this, group.tools); });
  }
  groups.next();
  titled_group("色で分類", [&] { colour_move_button(*this, f.state.work.cloud.has_value()); });
}

}  // namespace zelphar
