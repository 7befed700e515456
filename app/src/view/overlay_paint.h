#pragma once
// Everything the view paints over its image, in a fixed order (later on top), clipped to
// the view rectangle and projected with the frame's second view-projection.

#include <imgui.h>

#include "view/view_coords.h"

namespace zelphar {

struct AppState;
struct OverlayGpu;

// The density images and the drawing layers' lines come from `gpu`.
void paint_view_overlays(ImDrawList* dl, const AppState& app, const ViewFrame& frame, const OverlayGpu& gpu);

}  // namespace zelphar
