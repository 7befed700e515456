#pragma once
// The central 3-D view: layout, fitting, navigation, the view strip, then the renderer's
// frame shown as an image. Clicks, picking and the tool overlays arrive with their tools.

#include "panels/panel_frame.h"

namespace zelphar {

class Renderer;

void draw_central_view(PanelFrame& frame, Renderer& renderer);

}  // namespace zelphar
