#pragma once
// The panels around the 3-D view, in their order: the tab bar, the tool panel, the status
// and notice bars and the right column. Each takes its strip of the view area.

#include "panels/panel_frame.h"

namespace zelphar {

void draw_panels(PanelFrame& frame);

void draw_top_panel(PanelFrame& frame);
void draw_tool_panel(PanelFrame& frame);
void draw_status_bar(PanelFrame& frame);
void draw_notice_bar(PanelFrame& frame);
void draw_info_panel(PanelFrame& frame);
void draw_class_panel(PanelFrame& frame);
// The buttons over the 3-D view's top-left corner; `corner` is that corner on screen.
void draw_view_overlay_buttons(PanelFrame& frame, float corner_x, float corner_y);
float tool_panel_height();

}  // namespace zelphar
