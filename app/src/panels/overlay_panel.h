#pragma once
// The overlay panel below the class list: the TIN display switches, the drawing layers
// with their breakline use and the X/Y exchange, and the underlay images.

#include "panels/panel_frame.h"

namespace zelphar {

void draw_overlay_panel(PanelFrame& f);

}  // namespace zelphar
