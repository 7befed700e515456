#pragma once
// Undo and redo through the one edit history; a change of point classes is followed by
// show_changed_classes (the recount and the redraw).

#include "shell/update_services.h"
#include "state/edit_history.h"

namespace zelphar {

struct AppState;

// The cloud's classes, the active TIN and the drawing layers, as the history changes them.
EditTargets edit_targets(AppState& app);

// 戻る / 進む, Ctrl+Z / Ctrl+Shift+Z: one step of any kind, newest first; the operation
// message says what it did ("これ以上できません" with nothing left).
void undo_redo(AppState& app, const ViewUploads& view, bool undo);
// The TIN group's 元に戻す: the newest TIN snapshot, whatever came after it.
void undo_tin_edit(AppState& app);
// The drawing tools' 1つ戻す, once any question about the breaklines was answered.
void undo_cad_edit(AppState& app);
// 1つ戻す: asks first when the breaklines would change under a hand-edited TIN.
void request_cad_undo(AppState& app);

}  // namespace zelphar
