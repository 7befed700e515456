#include "dialogs/file_dialog.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

extern char** environ;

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

// The program's environment with the message language replaced.
std::vector<char*> dialog_environment() {
  std::vector<char*> env;
  for (char** e = environ; *e != nullptr; ++e)
    if (std::strncmp(*e, "LANGUAGE=", 9) != 0) env.push_back(*e);
  env.push_back(const_cast<char*>(kMessageLanguage));
  env.push_back(nullptr);
  return env;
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
  int out[2];
  if (pipe2(out, O_CLOEXEC) != 0) {
    result.error = kNoDialogProgramText;
    return result;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  std::vector<std::string> storage;
  storage.reserve(arguments.size() + 1);
  storage.push_back(program);
  storage.insert(storage.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (std::string& s : storage) argv.push_back(s.data());
  argv.push_back(nullptr);
  std::vector<char*> env = dialog_environment();
  pid_t pid = 0;
  const int spawned = posix_spawnp(&pid, program.c_str(), &actions, nullptr, argv.data(), env.data());
  posix_spawn_file_actions_destroy(&actions);
  close(out[1]);
  if (spawned != 0) {
    close(out[0]);
    result.error = kNoDialogProgramText;
    return result;
  }
  std::string output;
  char buffer[4096];
  for (;;) {
    const ssize_t n = read(out[0], buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    if (output.size() < kMaxOutputBytes) output.append(buffer, static_cast<size_t>(n));
  }
  close(out[0]);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (!WIFEXITED(status)) {
    result.error = kDialogFailedText;
    return result;
  }
  const int code = WEXITSTATUS(status);
  if (code == 1) {
    result.status = DialogStatus::Cancelled;
    return result;
  }
  if (code == 127) {  // the child could not run the program
    result.error = kNoDialogProgramText;
    return result;
  }
  const size_t end = output.find('\n');
  std::string path = output.substr(0, end);
  if (code != 0 || path.empty() || output.size() >= kMaxOutputBytes) {
    result.error = kDialogFailedText;
    return result;
  }
  result.status = DialogStatus::Chosen;
  result.path = std::move(path);
  return result;
}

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
