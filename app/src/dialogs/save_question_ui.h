#pragma once
// The window of a question that offers to save first: the closing and the open-another
// questions.

#include "dialogs/dialog_frame.h"

namespace zelphar {

// The text, the two saving buttons, then `go_on` (which goes ahead without saving) and
// キャンセル; closing the window cancels too.
void save_question_window(DialogFrame& frame, const char* title, const char* text, const char* go_on_label,
                          Command go_on);

}  // namespace zelphar
