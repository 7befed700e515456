#include <SDL.h>

#include <cstdio>

#include "dialogs/message_box.h"

namespace zdialogs {
namespace {

constexpr const char* kCloseButton = "閉じる";

}  // namespace

void show_information(const std::string& title, const std::string& text) {
  std::fprintf(stderr, "%s: %s\n", title.c_str(), text.c_str());
  // SDL's own box would read "OK"; Enter and Escape both close this one.
  const SDL_MessageBoxButtonData close{
      SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT | SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, 0, kCloseButton};
  const SDL_MessageBoxData box{
      SDL_MESSAGEBOX_INFORMATION, nullptr, title.c_str(), text.c_str(), 1, &close, nullptr};
  int pressed = 0;
  // Without a display this fails at once; the line above is then all there is.
  SDL_ShowMessageBox(&box, &pressed);
}

}  // namespace zdialogs
