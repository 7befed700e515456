#pragma once
// The central 3-D view: layout, fitting, navigation, the view strip, the tools' clicks,
// strokes and hover work, then the renderer's frame shown as an image with the overlays
// painted over it. Commands the tools need are queued in `commands`.

#include <vector>

#include "commands/command.h"

namespace zelphar {

class Renderer;
struct AppState;
struct OverlayGpu;

void draw_central_view(AppState& app, std::vector<Command>& commands, Renderer& renderer,
                       OverlayGpu& overlays);

}  // namespace zelphar
