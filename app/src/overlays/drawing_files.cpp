/*
 * Adds the layers of a read drawing to the work's list and writes the visible layers to a new
 * file. On the way in, one pass counts the vertices over the cloud in both axis orders; the counts
 * settle the exchange for a first drawing and the overlap warning for every drawing, and only then
 * are the polylines moved into new layers. On the way out, the visible layers are gathered, the
 * path is corrected and checked for an existing entry, and the file is written last, so a refusal
 * writes nothing.
 */
#include "overlays/drawing_files.h"

#include <array>
#include <system_error>

#include "zelphar/text_format.h"
#include "zelphar/utf8.h"

namespace zelphar {

namespace {

// Both sides are taken relative to the cloud origin before comparing. A NaN coordinate fails the
// comparisons and so counts as outside.
bool inside(const CloudExtent& e, double a, double b) {
  const double x = a - e.origin_x, y = b - e.origin_y;
  return e.min_x - e.origin_x <= x && x <= e.max_x - e.origin_x && e.min_y - e.origin_y <= y &&
         y <= e.max_y - e.origin_y;
}

size_t count_in_extent(std::span<const Polyline3d> lines, bool swap_xy, const CloudExtent& e) {
  size_t n = 0;
  for (const Polyline3d& line : lines)
    for (const Vec3d& p : line) n += inside(e, swap_xy ? p.y : p.x, swap_xy ? p.x : p.y) ? 1 : 0;
  return n;
}

// `lower` comes without the dot and in lower case, so ".DXF" passes for "dxf": four characters
// against 3 + 1. Only ASCII letters are folded.
bool has_extension(const std::filesystem::path& p, std::string_view lower) {
  std::string ext = path_utf8(p.extension());
  if (ext.size() != lower.size() + 1) return false;
  for (char& c : ext) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
  return ext.substr(1) == lower;
}

// Something is there, a dangling link too: never written over.
bool destination_exists(const std::filesystem::path& p) {
  std::error_code ec;
  return std::filesystem::exists(std::filesystem::symlink_status(p, ec));
}

}  // namespace

size_t count_3d_line_vertices_in_cloud_extent(std::span<const DrawingLayer> layers, bool swap_xy,
                                              const CloudExtent& extent) {
  size_t n = 0;
  for (const DrawingLayer& layer : layers) n += count_in_extent(layer.polylines, swap_xy, extent);
  return n;
}

// Hidden layers add nothing, so 0 can also mean that every layer over the cloud is switched off.
size_t count_drawing_vertices_in_cloud_extent(std::span<const CadLayer> layers, bool swap_xy,
                                              const CloudExtent& extent) {
  size_t n = 0;
  for (const CadLayer& layer : layers)
    if (layer.visible) n += count_in_extent(layer.polylines, swap_xy, extent);
  return n;
}

DrawingInstall add_loaded_drawing(DrawingLayers d, bool& swap_xy, Drawing drawing,
                                  const CloudExtent& extent) {
  if (drawing.layers.empty())
    return {format_text(kNoLinesInDrawingText, drawing.flat_line_count, drawing.skipped_entity_count), 0};
  // Read before any layer is appended, since both the exchange and the use of the file's own
  // colours depend on it. A drawing without layers has already returned, leaving the list, the
  // exchange and the parked change as they were.
  const bool first_drawing = d.layers.empty();
  // Both ways in one pass over the vertices: the choice and the overlap need no other.
  std::array<size_t, 2> over{0, 0};  // plain, exchanged
  for (const DrawingLayer& layer : drawing.layers)
    for (const Polyline3d& line : layer.polylines)
      for (const Vec3d& p : line) {
        over[0] += inside(extent, p.x, p.y) ? 1 : 0;
        over[1] += inside(extent, p.y, p.x) ? 1 : 0;
      }
  // With counts of 10 plain and 250 exchanged, a first drawing turns the exchange on. A later
  // drawing keeps the setting in force, as it is shared by all layers, and is then judged for
  // overlap by that setting's count alone.
  if (first_drawing) swap_xy = over[0] < over[1];
  size_t lines = 0;
  for (const DrawingLayer& layer : drawing.layers) lines += layer.polylines.size();
  std::string message = format_text(kDrawingInstalledText, drawing.layers.size(), lines,
                                    drawing.flat_line_count, drawing.skipped_entity_count);
  if (over[swap_xy ? 1 : 0] == 0) message += kNoOverlapSuffix;

  d.edit.parked_breakline_change.reset();
  std::vector<CadLayer> batch;
  batch.reserve(drawing.layers.size());
  for (DrawingLayer& read : drawing.layers) {
    CadLayer layer;
    // Names and colours are checked against the batch as well as the list, because the batch joins
    // the list only after the loop; two layers of one drawing would otherwise not see each other.
    layer.name = unique_layer_name(read.name, d.layers, batch);
    layer.colour = first_drawing && read.colour
                       ? *read.colour
                       : next_layer_colour(d.layers, batch, d.layers.size() + batch.size());
    layer.polylines = std::move(read.polylines);
    batch.push_back(std::move(layer));
  }
  for (CadLayer& layer : batch) d.layers.push_back(std::move(layer));
  return {std::move(message), batch.size()};
}

// "plan.txt" and "plan" both become "plan.dxf", while "plan.DWG" is returned unchanged. Only the
// last extension is replaced, so "plan.v2" also ends as "plan.dxf".
std::filesystem::path drawing_save_path(const std::filesystem::path& chosen) {
  const std::string name = path_utf8(chosen.filename());
  if (name.empty() || name == "..") return chosen.parent_path() / utf8_path(kDefaultDrawingFileName);
  if (has_extension(chosen, "dxf") || has_extension(chosen, "dwg")) return chosen;
  std::filesystem::path fixed = chosen;
  fixed.replace_extension("dxf");
  return fixed;
}

std::vector<LayerToSave> visible_layers_to_save(std::span<const CadLayer> layers) {
  std::vector<LayerToSave> out;
  for (const CadLayer& layer : layers)
    if (layer.visible) out.push_back({layer.name, layer.polylines, layer.colour});
  return out;
}

Result<std::string> save_drawing_layers(std::span<const CadLayer> layers,
                                        const std::filesystem::path& chosen) {
  const std::vector<LayerToSave> to_save = visible_layers_to_save(layers);
  if (to_save.empty()) return Error{kNoVisibleLayersText};
  // The dialog checked the name the user typed; the one written may differ from it.
  const std::filesystem::path path = drawing_save_path(chosen);
  if (destination_exists(path)) return Error{kDrawingExistsText};
  if (Status s = save_drawing(path, to_save); !s) return s.err();
  size_t lines = 0;
  for (const LayerToSave& layer : to_save) lines += layer.polylines.size();
  return format_text(kDrawingSavedText, to_save.size(), lines);
}

}  // namespace zelphar
