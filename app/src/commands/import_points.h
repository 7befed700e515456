#pragma once
// インポート…: reading another file's points to add them to the open cloud, and 取り込む of
// the import dialog.

#include <string>

namespace zelphar {

struct AppState;
struct UpdateServices;
struct OpenServices;

// A .sim or .sima name, in any letter case.
bool is_sima_path(const std::string& path);
// The import file dialog, then import_points.
void choose_import_file(AppState& app, UpdateServices& services);
// Refused for a cloud thinned on load, without a cloud, and while any job runs; the path is
// checked before anything is asked. SIMA and LAS/LAZ/TIFF files are read at once, text
// files after the column dialog.
void import_points(AppState& app, OpenServices& services, const std::string& path);
// Merges the checked rows of the import dialog and closes it.
void confirm_import(AppState& app, UpdateServices& services);

}  // namespace zelphar
