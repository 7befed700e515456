#include "os/desktop.h"
#include "os/spawn.h"

namespace zos {

bool open_with_desktop(const std::string& path) {
  return start_program("xdg-open", {path});
}

}  // namespace zos
