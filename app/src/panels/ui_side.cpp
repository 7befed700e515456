#include "panels/ui_side.h"

#include "panels/panel_logic.h"
#include "state/app_state.h"

namespace zelphar {

void draw_panels(PanelFrame& f) {
  draw_top_panel(f);
  draw_tool_panel(f);
  draw_status_bar(f);
  if (notice_bar_shown(f.state)) draw_notice_bar(f);
  draw_class_panel(f);
  if (right_column_shown(f.state)) draw_info_panel(f);
}

}  // namespace zelphar
