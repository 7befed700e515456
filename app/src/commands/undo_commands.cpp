#include "commands/undo_commands.h"

#include "commands/cloud_install.h"
#include "commands/tin_commands.h"
#include "state/app_lists.h"
#include "state/app_state.h"
#include "zelphar/tin_build.h"

namespace zelphar {
namespace {

// A mesh that came back from the history is a new TIN for the caches and the GPU copy.
void refresh_active_tin(AppState& app) {
  if (!app.work.active_tin) return;
  TinData& t = *app.work.active_tin;
  t.generation = next_tin_generation();
  t.edges = tin_edges(t.tin);
  t.stats = tin_stats(t.tin);
  t.display.reset();
}

void after_step(AppState& app, const ViewUploads& view, const StepOutcome& out) {
  if (!out.kind) return;
  switch (*out.kind) {
    case EditKind::Classes:
      recount_classes(app, view);
      break;
    case EditKind::Tin:
      refresh_active_tin(app);
      break;
    case EditKind::Drawing:
      // Rebuilding the TIN from changed breaklines comes with the TIN commands.
      break;
  }
}

}  // namespace

EditTargets edit_targets(AppState& app) {
  WorkState& w = app.work;
  EditTargets t;
  if (w.cloud) t.classes = w.cloud->classes;
  if (w.active_tin) t.tin = &w.active_tin->tin;
  t.tin_key = w.active_tin_key;
  t.layers = &w.drawing_layers;
  return t;
}

void recount_classes(AppState& app, const ViewUploads& view) {
  if (!app.work.cloud) return;
  PointCloud& cloud = *app.work.cloud;
  cloud.class_histogram.fill(0);
  for (uint8_t c : cloud.classes) histogram_add(cloud.class_histogram, c);
  app.work.class_counts = nonzero_class_counts(cloud.class_histogram);
  refresh_point_display(app, view);
}

void undo_redo(AppState& app, const ViewUploads& view, bool undo) {
  const EditTargets targets = edit_targets(app);
  const StepOutcome out = undo ? undo_edit(app.work.edits, targets) : redo_edit(app.work.edits, targets);
  app.messages.operation_message = class_step_message(out, undo);
  after_step(app, view, out);
}

void undo_tin_edit(AppState& app) {
  const StepOutcome out = undo_newest_of(app.work.edits, edit_targets(app), EditKind::Tin);
  if (!out.kind) return;
  refresh_active_tin(app);
  app.messages.analysis_message = "元に戻しました";
}

void undo_cad_edit(AppState& app) {
  undo_newest_of(app.work.edits, edit_targets(app), EditKind::Drawing);
}

void undo_cad_edit_and_rebuild(AppState& app) {
  const bool breaklines = cad_undo_changes_breaklines(app);
  undo_cad_edit(app);
  if (breaklines && app.work.active_tin) rebuild_tin(app);
}

void ask_undo_cad_edit(AppState& app) {
  if (!newest_applied(app.work.edits, EditKind::Drawing)) return;
  // Only a step that changes the breaklines rebuilds the TIN, and so loses hand edits.
  if (cad_undo_changes_breaklines(app) && app.work.active_tin) {
    app.dialog = PendingConfirm{ConfirmKind::UndoDrawingEdit, 0};
    return;
  }
  undo_cad_edit(app);
}

bool cad_undo_changes_breaklines(const AppState& app) {
  const EditRecord* r = newest_applied(app.work.edits, EditKind::Drawing);
  const auto* edit = r ? std::get_if<DrawingEditStep>(r) : nullptr;
  return edit && cad_edit_changes_breaklines(*edit, app.work.drawing_layers);
}

}  // namespace zelphar
