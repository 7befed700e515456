/*
 * Opens the export dialog and turns its checked classes into an export job. Both public exports
 * run through export_checked_classes and differ only in whether the folder is given or asked for.
 * The dialog closes only once the job has started, so a refusal or a cancel on the way keeps the
 * user's choices.
 */
#include "commands/export_by_class.h"

#include "commands/file_choice.h"
#include "commands/save_points.h"
#include "dialogs/export_by_class_logic.h"
#include "jobs/export_job.h"
#include "shell/messages.h"
#include "shell/temp_area.h"
#include "state/app_state.h"

namespace zelphar {

void open_export_by_class(AppState& app) {
  // A dialog that is already open is not replaced.
  if (!app.work.cloud || app.dialog) return;
  app.messages.operation_message.clear();
  app.dialog = export_dialog_for(app);
}

namespace {

void export_checked_classes(AppState& app, UpdateServices& s, std::optional<std::string> folder) {
  WorkState& w = app.work;
  if (w.thinned_on_load) {
    app.messages.notice_text = kThinnedRefusalText;
    return;
  }
  const ExportByClassDialog* d = dialog_as<ExportByClassDialog>(app.dialog);
  if (!d || !w.source_path || !w.cloud || app.jobs.export_files) return;
  const std::vector<uint8_t> codes = checked_class_codes(*d);
  // Checked before the folder is asked for, so the user does not choose one in vain.
  if (codes.empty()) {
    app.messages.operation_message = kNoClassCheckedText;
    return;
  }
  if (!folder) {
    FileRequest request;
    request.folder_only = true;
    request.title = "書き出すフォルダを選んでください";
    request.start_folder = default_save_folder(app, *w.source_path).value_or("");
    folder = choose_path(app, s, request);
    if (!folder) return;
  }
  if (is_inside_temp_area(*folder)) {
    show_message(app, kTempAreaRefusalText);
    return;
  }
  // Looked up again, because the folder dialog ran with the app in hand and the earlier pointer
  // may no longer fit. The codes were copied out before it.
  d = dialog_as<ExportByClassDialog>(app.dialog);
  if (!d) return;
  ExportRequest job;
  job.folder = *folder;
  job.stem = file_stem_of(*w.source_path);
  // A code beyond the class table is named by its number: with 32 entries, code 40 becomes "40".
  for (const uint8_t code : codes)
    job.classes.emplace_back(code,
                             code < w.class_table.size() ? w.class_table[code].name : std::to_string(code));
  // For the whole cloud the mask stays unset.
  if (d->range != ExportRange::Whole) job.range_mask = export_range_mask(app, d->range);
  job.text = d->text;
  if (start_export_by_class_job(app, s, std::move(job))) {
    app.messages.operation_message.clear();
    app.dialog.reset();
  }
}

}  // namespace

void export_by_class(AppState& app, UpdateServices& s) {
  export_checked_classes(app, s, std::nullopt);
}

void export_by_class_to(AppState& app, UpdateServices& s, const std::string& folder) {
  export_checked_classes(app, s, folder);
}

}  // namespace zelphar
