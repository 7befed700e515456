#pragma once
// The drawing group of the TIN page: importing a drawing as new layers, saving the
// visible layers to a new drawing file, and the drawing's lines as TIN breaklines.

#include "shell/update_services.h"
#include "zelphar/drawing_io.h"

namespace zelphar {

struct AppState;

// 外部図形読込: the file dialog, then the import job.
void start_drawing_import(AppState& app, UpdateServices& services);
// The import job's result: new layers, the X/Y exchange of a first drawing, the summary;
// then the breaklines when 自動作成 asked for the import.
void install_drawing_result(AppState& app, Result<Drawing> result);
// 図形を保存: the visible layers to a new file the user names.
void save_drawing_layers_as(AppState& app, UpdateServices& services);
// 自動作成: the visible layers' lines into the TIN, asking first over hand edits; with no
// layers, an import first.
void auto_breaklines_from_drawing(AppState& app, UpdateServices& services);
// With layers and a TIN: asks first over hand edits, else uses them at once.
void auto_breaklines_from_drawing(AppState& app);
void use_drawing_lines_as_breaklines(AppState& app);

}  // namespace zelphar
