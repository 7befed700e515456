#pragma once
// The modal dialog on screen: at most one, as one of the dialog records. A new dialog
// adds its record to this list.

#include <optional>
#include <variant>

#include "dialogs/confirm_logic.h"
#include "dialogs/crs_logic.h"
#include "dialogs/delete_class_logic.h"
#include "dialogs/exit_confirm_logic.h"
#include "dialogs/export_by_class_logic.h"
#include "dialogs/import_logic.h"
#include "dialogs/open_other_logic.h"
#include "dialogs/text_columns_logic.h"
#include "dialogs/work_file_dialogs_logic.h"

namespace zelphar {

using OpenDialog =
    std::variant<ExitConfirmDialog, OpenOtherDialog, TextColumnsDialog, CrsChoiceDialog, PendingConfirm,
                 DeleteClassDialog, OverwriteDialog, RecordedSourceDialog, ExportByClassDialog, ImportDialog>;

// The open dialog when it is a `Dialog`, else null.
template <class Dialog>
Dialog* dialog_as(std::optional<OpenDialog>& dialog) {
  return dialog ? std::get_if<Dialog>(&*dialog) : nullptr;
}
template <class Dialog>
const Dialog* dialog_as(const std::optional<OpenDialog>& dialog) {
  return dialog ? std::get_if<Dialog>(&*dialog) : nullptr;
}
// Closes the open dialog when it is a `Dialog`.
template <class Dialog>
void close_dialog(std::optional<OpenDialog>& dialog) {
  if (dialog_as<Dialog>(dialog)) dialog.reset();
}

}  // namespace zelphar
