#include "dialogs/file_dialog.h"

#include "os/spawn.h"

namespace zdialogs {
namespace {

constexpr const char* kNoDialogProgramText =
    "ファイルを選ぶ画面（zenity）を開けませんでした。zenity が入っているか確認してください";
constexpr const char* kDialogFailedText = "ファイルを選ぶ画面が正しく終わりませんでした";
// A path longer than this is not a path zenity printed for us.
constexpr size_t kMaxOutputBytes = 65536;
// Without a title of the caller's, the dialog is named for what it does (zenity would
// show its own name).
constexpr const char* kOpenTitle = "開く";
constexpr const char* kSaveTitle = "名前を付けて保存";
constexpr const char* kFolderTitle = "フォルダーの選択";
// The dialog's buttons and texts come from the system's translations: Japanese ones are
// asked for whatever the user's language, without changing the locale itself.
constexpr const char* kMessageLanguage = "LANGUAGE=ja";

const char* default_title(DialogKind kind) {
  switch (kind) {
    case DialogKind::Open:
      return kOpenTitle;
    case DialogKind::Save:
      return kSaveTitle;
    case DialogKind::Folder:
      return kFolderTitle;
  }
  return kOpenTitle;
}

std::string filter_argument(const FileFilter& f) {
  std::string s = f.label + " |";
  for (const std::string& p : f.patterns) s += " " + p;
  return s;
}

std::string with_slash(const std::string& folder) {
  if (folder.empty() || folder.back() == '/') return folder;
  return folder + "/";
}

}  // namespace

std::vector<std::string> zenity_arguments(DialogKind kind, const FileDialogOptions& options) {
  std::vector<std::string> args = {"--file-selection"};
  if (kind == DialogKind::Save) {
    args.push_back("--save");
    args.push_back("--confirm-overwrite");
  }
  if (kind == DialogKind::Folder) args.push_back("--directory");
  args.push_back("--title=" + (options.title.empty() ? std::string(default_title(kind)) : options.title));
  // zenity takes the start folder and the proposed name together as one filename.
  std::string start = with_slash(options.folder);
  if (kind == DialogKind::Save) start += options.default_name;
  if (!start.empty()) args.push_back("--filename=" + start);
  if (kind != DialogKind::Folder)
    for (const FileFilter& f : options.filters) args.push_back("--file-filter=" + filter_argument(f));
  return args;
}

DialogResult run_dialog_program(const std::string& program, const std::vector<std::string>& arguments) {
  DialogResult result;
  result.status = DialogStatus::Failed;
  const zos::ProgramRun run = zos::run_program(program, arguments, kMaxOutputBytes, {kMessageLanguage});
  // 127: the child could not run the program.
  if (!run.started || run.exit_code == 127) {
    result.error = kNoDialogProgramText;
    return result;
  }
  if (run.exit_code == 1) {
    result.status = DialogStatus::Cancelled;
    return result;
  }
  std::string path = run.output.substr(0, run.output.find('\n'));
  if (run.exit_code != 0 || path.empty() || run.output_cut) {
    result.error = kDialogFailedText;
    return result;
  }
  result.status = DialogStatus::Chosen;
  result.path = std::move(path);
  return result;
}

}  // namespace zdialogs
