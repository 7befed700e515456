#pragma once
// ZELPHAR_INVTEST: after a filter tool marked its invalid points, the marks' own commands
// in turn (the range taken away and put back, a new class taking the marks, the class
// deleted and the deletion undone), each printed with the counts it left.

#include "shell/update_services.h"

namespace zelphar {

struct AppState;

void run_invalid_points_test(AppState& app, UpdateServices& services);

}  // namespace zelphar
