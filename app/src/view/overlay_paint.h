#pragma once
// Everything the view paints over its image, in a fixed order (later on top), clipped to
// the view rectangle and projected with the frame's second view-projection.

#include <imgui.h>

#include "view/view_coords.h"

namespace zelphar {

struct AppState;
struct OverlayGpu;

// The density images and the drawing layers' lines come from `gpu`. With `may_leave_layers`,
// the layers' image is left out when nothing is painted under it, and true returned: the
// caller then lays it into the view's picture.
bool paint_view_overlays(ImDrawList* dl, const AppState& app, const ViewFrame& frame, const OverlayGpu& gpu,
                         bool may_leave_layers);

}  // namespace zelphar
