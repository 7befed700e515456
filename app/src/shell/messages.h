#pragma once
// How the application reports outcomes in words: the status line and the message window.

#include <string>

namespace zelphar {

struct AppState;

// The mouse and feature help the tab bar's ヘルプ button shows.
extern const char* const kMouseHelpText;

// Sets the status line and opens the message window with the same text.
void show_message(AppState& app, std::string message);

// "ヘルプ" for exactly the help text, else "お知らせ".
const char* message_window_title(const std::string& text);

}  // namespace zelphar
