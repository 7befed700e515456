#include "dialogs/file_dialog.h"

namespace zdialogs {

DialogResult choose_file_to_open(const FileDialogOptions& options) {
  return run_dialog_program("zenity", zenity_arguments(DialogKind::Open, options));
}

DialogResult choose_file_to_save(const FileDialogOptions& options) {
  return run_dialog_program("zenity", zenity_arguments(DialogKind::Save, options));
}

DialogResult choose_folder(const FileDialogOptions& options) {
  return run_dialog_program("zenity", zenity_arguments(DialogKind::Folder, options));
}

}  // namespace zdialogs
