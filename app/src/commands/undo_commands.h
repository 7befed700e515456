#pragma once
// Undo and redo through the one edit history, and what every change of point classes is
// followed by: the recount of the class counts and the redraw of the points.

#include "shell/update_services.h"
#include "state/edit_history.h"

namespace zelphar {

struct AppState;

// The cloud's classes, the active TIN and the drawing layers, as the history changes them.
EditTargets edit_targets(AppState& app);

// The class histogram and the class counts from every point's class, then the redraw.
void recount_classes(AppState& app, const ViewUploads& view);

// 戻る / 進む, Ctrl+Z / Ctrl+Shift+Z: one step of any kind, newest first; the operation
// message says what it did ("これ以上できません" with nothing left).
void undo_redo(AppState& app, const ViewUploads& view, bool undo);
// The TIN group's 元に戻す: the newest TIN snapshot, whatever came after it.
void undo_tin_edit(AppState& app);
// The drawing tools' 1つ戻す, once any question about the breaklines was answered.
void undo_cad_edit(AppState& app);
// The yes/no question's 作り直す: the step undone, then the TIN rebuilt when its breaklines changed.
void undo_cad_edit_and_rebuild(AppState& app);
// 1つ戻す of the drawing tools: asks first when the step changes the breaklines of an
// active TIN (its rebuild loses the hand edits), else undoes at once.
void ask_undo_cad_edit(AppState& app);
// Whether 1つ戻す would change a breakline layer, so that it asks first.
bool cad_undo_changes_breaklines(const AppState& app);

}  // namespace zelphar
