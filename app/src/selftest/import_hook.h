#pragma once
// ZELPHAR_IMPORTTEST: the points of another file imported into the loaded cloud with the
// classes the import dialog proposes, the counts printed before and after; with
// ZELPHAR_IMPSAVE the merged cloud is then saved there.

#include "shell/update_services.h"

namespace zelphar {

struct AppState;

void run_import_hook(AppState& app, UpdateServices& services, FrameRequests& requests);

}  // namespace zelphar
