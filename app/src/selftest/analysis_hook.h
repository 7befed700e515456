#pragma once
// ZELPHAR_ANALYSIS: point density and a TIN built on the loaded cloud at once, timed, with
// their statistics printed. First, with ZELPHAR_BREAKTEST, a drawn line across the cloud
// and, with ZELPHAR_CAD, a drawing's layers as breaklines; after it, with ZELPHAR_LAYERS,
// a second TIN, switching and deleting.

#include "shell/update_services.h"

namespace zelphar {

struct AppState;

void run_analysis_hook(AppState& app, const FrameInput& input, UpdateServices& services);

}  // namespace zelphar
