#include "dialogs/ui_dialogs.h"

#include "state/app_state.h"

namespace zelphar {

void show_dialogs(DialogFrame& f, std::optional<OpenDialog>& dialog) {
  draw_message_window(f);
  // The pending work restore, the work-file and drawing-import jobs and the work-file
  // self-test arrive with the work-file and drawing commands.
  draw_work_file_progress(f);
  // The tool windows (TIN, density, classes, layers, measurements, flight routes,
  // filter, invalid points) arrive with their commands.
  draw_class_settings_window(f);
  // The open dialog edits its own record in place; its buttons take effect afterwards.
  if (dialog) std::visit([&](auto& d) { d.draw(f); }, *dialog);
  draw_load_error_window(f);
}

}  // namespace zelphar
