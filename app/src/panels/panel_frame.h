#pragma once
// What a panel gets while it is drawn: the state to read, the view and the tool pages it
// may change in place, and the queue for the commands its buttons issue.

#include <vector>

#include "commands/command.h"

namespace zelphar {

struct AppState;
struct ViewState;
struct ToolTabs;

struct PanelFrame {
  const AppState& state;
  ViewState& view;
  ToolTabs& tabs;
  std::vector<Command>& commands;
  // The saving commands exist once their services are filled in.
  bool can_save_work = false, can_save_points = false;
};

}  // namespace zelphar
