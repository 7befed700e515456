/*
 * Adds drawing layers and moves the selected line between them. The window actions turn the name
 * field into a layer, and request_line_move decides whether the move runs at once or waits for a
 * confirmation. The move itself checks the selection again, because it may run some time after the
 * request.
 */
#include "commands/layer_commands.h"

#include <algorithm>
#include <utility>

#include "commands/drawing_tools.h"
#include "commands/list_names.h"
#include "commands/tin_commands.h"
#include "state/app_state.h"

namespace zelphar {
namespace {

// The selected line's layer when the selection and the target still hold.
std::optional<size_t> movable_from(const AppState& app, size_t target) {
  const std::optional<LineRef>& line = app.overlays.drawing.selected_line;
  const std::vector<CadLayer>& layers = app.work.drawing_layers;
  // The stored indexes can outlive the layer or line they named. The layer is tested first, as the
  // line test indexes with it.
  if (!line || line->layer >= layers.size() || line->line >= layers[line->layer].polylines.size())
    return std::nullopt;
  if (target >= layers.size() || target == line->layer) return std::nullopt;
  return line->layer;
}

}  // namespace

std::string unique_layer_name(std::string_view base, std::span<const CadLayer> existing,
                              std::span<const CadLayer> batch) {
  // Both lists count: with "道路" in the document and "道路（2）" in the batch, the base "道路" becomes
  // "道路（3）".
  auto taken = [&](const std::string& n) {
    const auto same = [&](const CadLayer& l) { return l.name == n; };
    return std::any_of(existing.begin(), existing.end(), same) ||
           std::any_of(batch.begin(), batch.end(), same);
  };
  return unique_name(std::string(base), taken, "（", "）");
}

size_t add_cad_layer(AppState& app, const std::string& requested) {
  return add_cad_layer(drawing_layers_of(app), requested);
}

void create_layer_from_field(AppState& app) {
  if (trim_blanks(app.overlays.layer_name_text).empty()) return;
  // Takes the text and empties the field in one step, so the next use of the window starts blank.
  const std::string name = std::exchange(app.overlays.layer_name_text, std::string());
  const size_t index = add_cad_layer(app, name);
  app.overlays.drawing.line_target_layer = app.work.drawing_layers[index].name;
  app.overlays.new_layer_window = false;
}

void create_layer_for_line(AppState& app) {
  // The selection is tested before the layer is made; otherwise a missing line would leave an
  // empty layer behind.
  if (trim_blanks(app.overlays.layer_name_text).empty() || !app.overlays.drawing.selected_line) return;
  const std::string name = std::exchange(app.overlays.layer_name_text, std::string());
  // The new layer is appended, so the selected line's layer index still holds when the move looks
  // it up.
  request_line_move(app, add_cad_layer(app, name));
}

void request_line_move(AppState& app, size_t target) {
  app.overlays.move_line_window = false;
  const std::optional<size_t> from = movable_from(app, target);
  if (!from) return;
  const std::vector<CadLayer>& layers = app.work.drawing_layers;
  // Only a move between a breakline layer and an ordinary one affects the TIN. A move between two
  // layers of the same sort goes ahead even with an edited TIN.
  const bool rebuilds = layers[*from].breakline != layers[target].breakline;
  if (rebuilds && app.work.active_tin && app.work.active_tin->edited) {
    app.dialog = PendingConfirm{ConfirmKind::MoveLineToLayer, target};
    return;
  }
  move_polyline_to_layer(app, target);
}

void move_polyline_to_layer(AppState& app, size_t target) {
  app.overlays.move_line_window = false;
  if (!movable_from(app, target)) return;
  app.overlays.line_tools.layer_change = false;
  // The inner call is the overload that works on the drawing layers, not this function; its result
  // tells after_line_edit what changed.
  after_line_edit(app, move_polyline_to_layer(drawing_layers_of(app), target));
}

}  // namespace zelphar
