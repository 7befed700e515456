#include "commands/layer_commands.h"

#include <algorithm>
#include <utility>

#include "commands/list_names.h"
#include "commands/tin_commands.h"
#include "state/app_state.h"

namespace zelphar {
namespace {

// The selected line's layer when the selection and the target still hold.
std::optional<size_t> movable_from(const AppState& app, size_t target) {
  const std::optional<LineRef>& line = app.overlays.selected_line;
  const std::vector<CadLayer>& layers = app.work.drawing_layers;
  if (!line || line->layer >= layers.size() || line->line >= layers[line->layer].polylines.size())
    return std::nullopt;
  if (target >= layers.size() || target == line->layer) return std::nullopt;
  return line->layer;
}

}  // namespace

std::string unique_layer_name(std::string_view base, std::span<const CadLayer> existing,
                              std::span<const CadLayer> batch) {
  auto taken = [&](const std::string& n) {
    const auto same = [&](const CadLayer& l) { return l.name == n; };
    return std::any_of(existing.begin(), existing.end(), same) ||
           std::any_of(batch.begin(), batch.end(), same);
  };
  return unique_name(std::string(base), taken, "（", "）");
}

size_t add_cad_layer(AppState& app, const std::string& requested) {
  std::vector<CadLayer>& layers = app.work.drawing_layers;
  std::string name = take_chars(trim_blanks(requested), kMaxLayerNameChars);
  if (name.empty()) name = kDefaultLayerName;
  CadLayer layer;
  layer.name = unique_layer_name(name, layers);
  layer.colour = first_unused_colour(kLayerPalette, layers, [](const CadLayer& l) { return l.colour; });
  layers.push_back(std::move(layer));
  return layers.size() - 1;
}

void create_layer_from_field(AppState& app) {
  if (trim_blanks(app.overlays.layer_name_text).empty()) return;
  const std::string name = std::exchange(app.overlays.layer_name_text, std::string());
  const size_t index = add_cad_layer(app, name);
  app.overlays.target_layer = app.work.drawing_layers[index].name;
  app.overlays.new_layer_window = false;
}

void create_layer_for_line(AppState& app) {
  if (trim_blanks(app.overlays.layer_name_text).empty() || !app.overlays.selected_line) return;
  const std::string name = std::exchange(app.overlays.layer_name_text, std::string());
  request_line_move(app, add_cad_layer(app, name));
}

void request_line_move(AppState& app, size_t target) {
  app.overlays.move_line_window = false;
  const std::optional<size_t> from = movable_from(app, target);
  if (!from) return;
  const std::vector<CadLayer>& layers = app.work.drawing_layers;
  const bool rebuilds = layers[*from].breakline != layers[target].breakline;
  if (rebuilds && app.work.active_tin && app.work.active_tin->edited) {
    app.dialog = PendingConfirm{ConfirmKind::MoveLineToLayer, target};
    return;
  }
  move_polyline_to_layer(app, target);
}

void move_polyline_to_layer(AppState& app, size_t target) {
  const std::optional<size_t> from = movable_from(app, target);
  if (!from) return;
  std::vector<CadLayer>& layers = app.work.drawing_layers;
  const size_t line = app.overlays.selected_line->line;
  record_edit(app.work.edits, line_moved_to_layer(*from, line, target));
  Polyline3d moved = std::move(layers[*from].polylines[line]);
  layers[*from].polylines.erase(layers[*from].polylines.begin() + static_cast<ptrdiff_t>(line));
  layers[target].polylines.push_back(std::move(moved));
  app.overlays.selected_line.reset();
  app.overlays.move_line_window = false;
  if (layers[*from].breakline != layers[target].breakline && app.work.active_tin) rebuild_tin(app);
}

}  // namespace zelphar
