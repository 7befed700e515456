/*
 * Answers the layer windows' questions from the app state without changing it: a line's width, the
 * layers a line can move to, and whether a name will do.
 */
#include "dialogs/layer_windows_logic.h"

#include "commands/list_names.h"
#include "state/app_state.h"

namespace zelphar {

float layer_line_width(const CadLayer& layer) {
  if (layer.line_width) return *layer.line_width;
  return layer.breakline ? kBreaklineWidth : kPlainLineWidth;
}

// Gives indices into drawing_layers: with four layers and the line on layer 1, the result is 0, 2,
// 3. Without a selected line it is empty.
std::vector<size_t> move_target_layers(const AppState& app) {
  std::vector<size_t> out;
  if (!app.overlays.drawing.selected_line) return out;
  for (size_t i = 0; i < app.work.drawing_layers.size(); ++i)
    if (i != app.overlays.drawing.selected_line->layer) out.push_back(i);
  return out;
}

bool layer_name_usable(const std::string& text) {
  return !trim_blanks(text).empty();
}

}  // namespace zelphar
