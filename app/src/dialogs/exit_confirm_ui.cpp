/*
 * Hands the closing question to the shared save window, with CloseWithoutSaving for its
 * close-without-saving button.
 */
#include "dialogs/exit_confirm_logic.h"
#include "dialogs/save_question_ui.h"

namespace zelphar {

void ExitConfirmDialog::draw(DialogFrame& f) {
  save_question_window(f, "終了の確認", exit_confirm_text(f.state).c_str(), "保存しないで閉じる",
                       CloseWithoutSaving{});
}

}  // namespace zelphar
