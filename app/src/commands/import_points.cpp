/*
 * Takes a file from choice to merge in two stages. import_points checks that the open cloud can
 * take more points and that the path is usable, then picks one of three readers by the file's
 * extension. When the import dialog is confirmed, confirm_import takes the rows and points out of
 * it and passes them to merge_imported_points.
 */
#include "commands/import_points.h"

#include <algorithm>

#include "commands/file_choice.h"
#include "commands/landxml_commands.h"
#include "commands/merge_import.h"
#include "commands/open_events.h"
#include "commands/open_path_check.h"
#include "commands/save_points.h"
#include "dialogs/import_logic.h"
#include "shell/messages.h"
#include "state/app_state.h"

namespace zelphar {
namespace {}  // namespace

bool is_sima_path(const std::string& path) {
  // A path without an extension gives an empty string, which matches neither name; "A.SIMA" is
  // lowered to "sima" and matches.
  std::string ext = file_extension(path).value_or("");
  // The unsigned char parameter matters: tolower is undefined for negative values, which the bytes
  // of a UTF-8 name can give as plain char.
  std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
  return ext == "sim" || ext == "sima";
}

void choose_import_file(AppState& app, UpdateServices& s) {
  FileRequest request;
  request.filters = {{"点群・座標 (LAS/LAZ/TXT/CSV/SIMA/標高TIFF)",
                      {"*.las", "*.laz", "*.txt", "*.csv", "*.xyz", "*.pts", "*.asc", "*.sim", "*.sima",
                       "*.tif", "*.tiff"}}};
  if (const std::optional<std::string> path = choose_path(app, s, request)) import_points(app, s.open, *path);
}

void import_points(AppState& app, OpenServices& s, const std::string& path) {
  if (app.work.thinned_on_load) {
    app.messages.notice_text = kThinnedRefusalText;
    return;
  }
  if (!app.work.cloud) {
    show_message(app, kOpenCloudFirstText);
    return;
  }
  // A running filter job carries the cloud, and a replaced load would be orphaned.
  if (app.jobs.busy()) {
    show_message(app, kJobsBusyText);
    return;
  }
  if (const std::optional<std::string> problem = open_path_problem(path)) {
    app.messages.notice_text = *problem;
    return;
  }
  if (is_sima_path(path)) {
    start_import_load(app, path, SimaLoadRequest{}, s);
  } else if (is_text_points_extension(path)) {
    open_text_points(app, path, s, true);
  } else {
    start_import_load(app, path, TiffOrLasLoadRequest{}, s);
  }
}

void confirm_import(AppState& app, UpdateServices& s) {
  ImportDialog* d = dialog_as<ImportDialog>(app.dialog);
  if (!d || !import_allowed(app, *d)) return;
  // d points into app.dialog, so the path, rows and points are taken out before the reset below
  // ends the dialog's life.
  ImportMerge merge{d->path, d->rows, std::move(d->points), d->keep_points};
  app.dialog.reset();
  merge_imported_points(app, s.view, merge);
}

}  // namespace zelphar
