#pragma once
// What a dialog's window gets while it is drawn: the state to read, the queue for the
// commands its buttons issue, and whether the saving commands exist yet.

#include <vector>

#include "commands/command.h"

namespace zelphar {

struct AppState;

struct DialogFrame {
  const AppState& state;
  std::vector<Command>& commands;
  bool can_save_work = false, can_save_points_as = false;
};

}  // namespace zelphar
