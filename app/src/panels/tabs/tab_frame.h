#pragma once
// What a tool page gets while it is drawn, besides its own settings: the state to read,
// the view it may change in place and the queue for its commands.

#include <vector>

#include "commands/command.h"

namespace zelphar {

struct AppState;
struct ViewState;

struct TabFrame {
  const AppState& state;
  ViewState& view;
  std::vector<Command>& commands;
  bool dark = false;
};

// The caption of a page whose tools are not in this version yet.
void draw_tools_not_yet(TabFrame& frame);

}  // namespace zelphar
