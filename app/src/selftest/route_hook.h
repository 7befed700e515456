#pragma once
// ZELPHAR_KMLTEST: a flight route read onto the loaded cloud, with the extents of both
// and the route's ground heights printed, so a run shows whether they meet.

#include "shell/update_services.h"

namespace zelphar {

struct AppState;

void run_route_hook(AppState& app, UpdateServices& services);

}  // namespace zelphar
