/*
 * Asks its question through the shared save window, with OpenWithoutSaving as the command that
 * goes ahead.
 */
#include "dialogs/open_other_logic.h"
#include "dialogs/save_question_ui.h"

namespace zelphar {

void OpenOtherDialog::draw(DialogFrame& f) {
  save_question_window(f, "別の点群を開く確認", kOpenOtherText, "保存しないで開く", OpenWithoutSaving{});
}

}  // namespace zelphar
