#pragma once
// 終了の確認: closing the window while a cloud is open.

#include <string>

namespace zelphar {

struct AppState;
struct DialogFrame;

struct ExitConfirmDialog {
  void draw(DialogFrame& frame);
};

// The question: whether edits or imports are unsaved.
std::string exit_confirm_text(const AppState& app);

// Whether closing the window must ask first: a cloud is loaded, the close was not yet
// confirmed and this is no self-test run (a user's own ZELPHAR_ setting still asks).
bool close_needs_question(const AppState& app);

}  // namespace zelphar
