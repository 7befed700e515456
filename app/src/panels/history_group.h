#pragma once
// Undo and redo as the tool panel asks for them: at most one step a frame, undo first.

#include <vector>

#include "commands/command.h"

namespace zelphar {

struct AppState;

struct HistoryRequest {
  bool undo = false, redo = false;
};

// Ctrl+Shift+Z, else Ctrl+Z, while nothing blocks editing and no widget has the keyboard.
HistoryRequest take_history_shortcuts(const AppState& app);
// 履歴: 戻る and 進む, each usable while its step exists.
void draw_history_group(const AppState& app, HistoryRequest& request);
// Undo when asked and possible, else redo when asked and possible.
void queue_history_step(const AppState& app, const HistoryRequest& request, std::vector<Command>& commands);

}  // namespace zelphar
