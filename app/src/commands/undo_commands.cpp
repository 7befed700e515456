/*
 * Steps through the edit history and refreshes what the step touched. Each command gives the
 * history access to the live data through edit_targets, and the outcome's kind then selects the
 * follow-up work; an outcome without a kind means that no step was made. request_cad_undo stands
 * before undo_cad_edit and may leave a question in the dialog instead.
 */
#include "commands/undo_commands.h"

#include "commands/cloud_install.h"
#include "commands/drawing_tools.h"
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
  // The history brings back only the mesh, so the number, edges, statistics and display copy are
  // renewed as after a click edit.
  t.generation = next_tin_generation();
  t.edges = tin_edges(t.tin);
  t.stats = tin_stats(t.tin);
  t.display.reset();
  rebuild_tin_edges(app);
}

void after_step(AppState& app, const ViewUploads& view, const StepOutcome& out) {
  if (!out.kind) return;
  switch (*out.kind) {
    case EditKind::Classes:
      show_changed_classes(app, view);
      break;
    case EditKind::Tin:
      refresh_active_tin(app);
      break;
    case EditKind::Drawing:
      // Cleared before the follow-up, since the step may have removed the line or vertex they
      // refer to.
      app.overlays.drawing.selected_line.reset();
      app.overlays.drawing.grabbed_vertex.reset();
      after_line_edit(app, out.breaklines_changed);
      break;
  }
}

}  // namespace

EditTargets edit_targets(AppState& app) {
  WorkState& w = app.work;
  // Holds addresses inside the work, so it is built anew for each step; the TIN pointer is set
  // only while a mesh is active.
  EditTargets t;
  if (w.cloud) t.classes = w.cloud->classes;
  if (w.active_tin) t.tin = &w.active_tin->tin;
  t.tin_key = w.active_tin_key;
  t.layers = &w.drawing_layers;
  return t;
}

void undo_redo(AppState& app, const ViewUploads& view, bool undo) {
  const EditTargets targets = edit_targets(app);
  const StepOutcome out = undo ? undo_edit(app.work.edits, targets) : redo_edit(app.work.edits, targets);
  // Set even when no step was made, so the user learns that too.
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
  const StepOutcome out = undo_newest_of(app.work.edits, edit_targets(app), EditKind::Drawing);
  app.overlays.drawing.selected_line.reset();
  app.overlays.drawing.grabbed_vertex.reset();
  if (out.kind) after_line_edit(app, out.breaklines_changed);
}

void request_cad_undo(AppState& app) {
  if (drawing_undo_asks(app.work.edits, app.work.drawing_layers, tin_state_of(app))) {
    // Nothing is undone yet; the step waits for the answer.
    app.dialog = PendingConfirm{ConfirmKind::UndoDrawingEdit, 0};
    return;
  }
  undo_cad_edit(app);
}

}  // namespace zelphar
