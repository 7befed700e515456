#include <SDL.h>

#include <cstdio>

#include "dialogs/message_box.h"

namespace zdialogs {

void show_information(const std::string& title, const std::string& text) {
  std::fprintf(stderr, "%s: %s\n", title.c_str(), text.c_str());
  // Without a display this fails at once; the line above is then all there is.
  SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_INFORMATION, title.c_str(), text.c_str(), nullptr);
}

}  // namespace zdialogs
