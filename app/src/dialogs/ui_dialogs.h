#pragma once
// Every dialog window of the frame, after the panels and the view: the message window,
// the work-file progress, the open dialog, then the load-failure window. They only draw
// and queue the commands of their buttons.

#include <optional>

#include "dialogs/dialog_frame.h"
#include "state/open_dialog.h"

namespace zelphar {

void show_dialogs(DialogFrame& frame, std::optional<OpenDialog>& dialog);

void draw_message_window(DialogFrame& frame);
void draw_work_file_progress(DialogFrame& frame);
void draw_load_error_window(DialogFrame& frame);
void draw_class_settings_window(DialogFrame& frame);

}  // namespace zelphar
