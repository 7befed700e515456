#include "dialogs/exit_confirm_logic.h"

#include "state/app_state.h"

namespace zelphar {

std::string exit_confirm_text(const AppState& app) {
  const WorkState& w = app.work;
  const bool saved = !w.cloud || (w.edits.class_generation == w.saved_edit_generation &&
                                  w.imported_sets.size() == w.saved_imported_sets);
  return saved ? "終了します。作業を保存しますか？" : "保存していない編集があります。保存しますか？";
}

bool close_needs_question(const AppState& app) {
  return !app.session.close_confirmed && app.work.cloud && !app.selftest.plan.any;
}

}  // namespace zelphar
