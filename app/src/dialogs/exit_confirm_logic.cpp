/*
 * Decides whether closing must ask first and words that question; without unsaved work it still
 * offers to save.
 */
#include "dialogs/exit_confirm_logic.h"

#include "commands/open_events.h"
#include "state/app_state.h"

namespace zelphar {

std::string exit_confirm_text(const AppState& app) {
  return !has_unsaved_work(app) ? "終了します。作業を保存しますか？"
                                : "保存していない編集があります。保存しますか？";
}

bool close_needs_question(const AppState& app) {
  return !app.session.close_confirmed && app.work.cloud && !app.selftest.plan.any;
}

}  // namespace zelphar
