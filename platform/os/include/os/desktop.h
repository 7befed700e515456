#pragma once
// Opening a file with the desktop's program for its type.

#include <string>

namespace zos {

// Starts the desktop's opener with the path as its one argument, without a shell:
// `xdg-open` on POSIX, the system folder's `explorer.exe` on Windows (which takes only
// an absolute path). False when it could not be started.
bool open_with_desktop(const std::string& path);

}  // namespace zos
