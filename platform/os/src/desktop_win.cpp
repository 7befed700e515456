#include "os/desktop.h"
#include "os/folders.h"
#include "os/spawn.h"

namespace zos {

bool open_with_desktop(const std::string& path) {
  // The explorer reads its command line itself: a path that is not absolute could be
  // taken for one of its switches ("/select,..."), and a quote could end the argument.
  if (!is_absolute_path(path) || path.find('"') != std::string::npos) return false;
  std::string native = path;
  for (char& c : native)
    if (c == '/') c = '\\';
  return start_program(join_path(system_root_folder(), "explorer.exe"), {native});
}

}  // namespace zos
