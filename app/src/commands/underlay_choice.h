#pragma once
// GeoTIFF…: a colour image chosen through the file dialog, laid under the cloud.

#include "shell/update_services.h"

namespace zelphar {

struct AppState;

// The open dialog with the one GeoTIFF filter; a chosen file starts the underlay load,
// a cancelled dialog changes nothing.
void choose_underlay_file(AppState& app, UpdateServices& services);

}  // namespace zelphar
