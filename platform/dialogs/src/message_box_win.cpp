#include <windows.h>

#include <cstdio>

#include "dialogs/message_box.h"
#include "os/wide.h"

namespace zdialogs {
void show_information(const std::string& title, const std::string& text) {
  std::fprintf(stderr, "%s: %s\n", title.c_str(), text.c_str());
  MessageBoxW(nullptr, zos::widen(text).c_str(), zos::widen(title).c_str(),
              MB_OK | MB_ICONINFORMATION | MB_SETFOREGROUND);
}

}  // namespace zdialogs
