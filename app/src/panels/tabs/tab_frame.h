#pragma once
// What a tool page gets while it is drawn, besides its own settings: the state to read,
// the view and the shared class choices it may change in place, the queue for its
// commands, and which of the commands that need outside services exist in this build.

#include <vector>

#include "commands/command.h"

namespace zelphar {

struct AppState;
struct ClassChoices;
struct ViewState;

struct TabFrame {
  const AppState& state;
  ViewState& view;
  std::vector<Command>& commands;
  ClassChoices& class_choices;  // the target 分類にする moves the marked points to
  bool dark = false;
  bool can_save_work = false, can_save_points = false;
};

// A tool button inside a disabled scope while `enabled` is false; true when clicked.
bool tool_button_if(bool enabled, const char* label, bool selected = false);

struct LaterButton {
  const char* label;
  const char* hover = nullptr;
};
// Buttons whose commands are not in this build yet: drawn, disabled, with their hover texts.
void later_buttons(std::initializer_list<LaterButton> buttons);

}  // namespace zelphar
