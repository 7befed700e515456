/*
 * Takes a drawing into the work's layers, saves the visible layers to a file, and feeds their
 * lines to the TIN as breaklines. An import runs in two halves: start_drawing_import launches a
 * job, and install_drawing_result later takes what it read. The flag auto_breaklines_after_import
 * carries a wish for breaklines from the first half to the second. Outcomes are left as texts in
 * the app's messages, or as a question in its dialog slot.
 */
#include "commands/drawing_commands.h"

#include "commands/drawing_tools.h"
#include "commands/file_choice.h"
#include "commands/landxml_commands.h"
#include "commands/overlay_panel_commands.h"
#include "commands/tin_commands.h"
#include "jobs/drawing_job.h"
#include "overlays/breaklines.h"
#include "overlays/drawing_files.h"
#include "shell/messages.h"
#include "state/app_state.h"
#include "zelphar/utf8.h"

namespace zelphar {
namespace {

// The plan bounds are handed over as the cloud stores them, with the origin beside them rather
// than added in.
CloudExtent cloud_extent(const AppState& app) {
  const PointCloud& c = *app.work.cloud;
  return {c.bounds_min.x, c.bounds_min.y, c.bounds_max.x, c.bounds_max.y, c.origin.x, c.origin.y};
}

// Questions about the layers asked before this import no longer fit them.
void drop_layer_questions(AppState& app) {
  const PendingConfirm* p = dialog_as<PendingConfirm>(app.dialog);
  if (p && (p->kind == ConfirmKind::DeleteAllLayers || p->kind == ConfirmKind::DeleteLayer ||
            p->kind == ConfirmKind::AutoBreaklines || p->kind == ConfirmKind::BreaklineChange))
    app.dialog.reset();
}

}  // namespace

void start_drawing_import(AppState& app, UpdateServices& s) {
  // Cleared before any early return, so a plain import does not inherit an earlier wish for
  // breaklines. The 自動作成 path sets it again after this call.
  app.overlays.auto_breaklines_after_import = false;
  if (!app.work.cloud) {
    show_message(app, kOpenCloudFirstText);
    return;
  }
  if (app.jobs.drawing_import) return;
  FileRequest request;
  request.filters = {{"図面（DXF・DWG）", {"*.dxf", "*.dwg", "*.DXF", "*.DWG"}}};
  if (const auto path = choose_path(app, s, request)) start_drawing_job(app, s, *path);
}

void install_drawing_result(AppState& app, Result<Drawing> result) {
  // Read and cleared in one step ahead of the returns below, so a failed import or a closed cloud
  // leaves no wish behind for the next import.
  const bool then_breaklines = std::exchange(app.overlays.auto_breaklines_after_import, false);
  if (!app.work.cloud) return;
  app.messages.analysis_message.clear();
  if (!result) {
    show_message(app, result.err().text);
    return;
  }
  const DrawingInstall done = add_loaded_drawing(drawing_layers_of(app), app.work.drawing_axes_swapped,
                                                 std::move(*result), cloud_extent(app));
  // A drawing that added no layer leaves open questions and the parked change alone, since the
  // layers they refer to are the same as before.
  if (done.layers_added > 0) {
    drop_layer_questions(app);
    app.overlays.drawing.parked_breakline_change.reset();
    after_line_edit(app, false);
  }
  if (then_breaklines && done.layers_added > 0) {
    // The summary goes to the status text here, because the breakline step reports through the TIN
    // popup or opens a question of its own.
    app.messages.status_text = done.message;
    auto_breaklines_from_drawing(app);
    return;
  }
  show_message(app, done.message);
}

void save_drawing_layers_as(AppState& app, UpdateServices& s) {
  // Tested before the dialog opens, so nobody names a file that would have nothing in it.
  if (visible_layers_to_save(app.work.drawing_layers).empty()) {
    show_message(app, kNoVisibleLayersText);
    return;
  }
  FileRequest request;
  request.save = true;
  request.filters = {{"DXF", {"*.dxf"}}, {"DWG", {"*.dwg"}}};
  request.default_name = kDefaultDrawingFileName;
  const std::optional<std::string> path = choose_path(app, s, request);
  if (!path) return;
  const Result<std::string> saved = save_drawing_layers(app.work.drawing_layers, utf8_path(*path));
  show_message(app, saved ? *saved : saved.err().text);
}

void auto_breaklines_from_drawing(AppState& app, UpdateServices& s) {
  switch (auto_breaklines_step(app.work.drawing_layers, tin_state_of(app))) {
    case AutoBreaklineStep::NoTin:
      app.messages.tin_popup_text = kNoTinForBreaklinesText;
      break;
    case AutoBreaklineStep::ImportFirst:
      start_drawing_import(app, s);
      // Set only when a job exists, so a cancelled file dialog leaves it false. If an import was
      // already running, start_drawing_import returned early and the wish attaches to that one.
      app.overlays.auto_breaklines_after_import = app.jobs.drawing_import.has_value();
      break;
    case AutoBreaklineStep::AskFirst:
    case AutoBreaklineStep::UseNow:
      auto_breaklines_from_drawing(app);
      break;
  }
}

// The step is worked out afresh, as layers and TIN may have changed while the import ran. NoTin
// and ImportFirst do nothing here, so a finished import cannot start another.
void auto_breaklines_from_drawing(AppState& app) {
  const AutoBreaklineStep step = auto_breaklines_step(app.work.drawing_layers, tin_state_of(app));
  if (step == AutoBreaklineStep::AskFirst) app.dialog = PendingConfirm{ConfirmKind::AutoBreaklines, 0};
  if (step == AutoBreaklineStep::UseNow) use_drawing_lines_as_breaklines(app);
}

void use_drawing_lines_as_breaklines(AppState& app) {
  WorkState& w = app.work;
  if (!w.cloud || !w.active_tin) return;
  // Holds the breakline marks as they were before this call, for the rebuild to put back if it
  // fails.
  const Result<BreaklineState> before =
      mark_visible_layers_as_breaklines(drawing_layers_of(app), w.drawing_axes_swapped, cloud_extent(app));
  if (!before) {
    app.messages.tin_popup_text = before.err().text;
    return;
  }
  rebuild_tin_or_restore_breaklines(app, *before);
  // A failed rebuild is recognised only by its message starting with できません, so that wording and
  // this test must change together. The failure text is kept and reaches the popup; any other text
  // gives way to the summary.
  if (!app.messages.analysis_message.starts_with("できません"))
    app.messages.analysis_message = breaklines_rebuilt_message(w.drawing_layers);
  app.messages.tin_popup_text = app.messages.analysis_message;
}

}  // namespace zelphar
