#include "overlays/cad_layers.h"

#include <algorithm>
#include <cmath>

#include "commands/list_names.h"
#include "zelphar/text_format.h"
#include "zelphar/utf8.h"

namespace zelphar {

Vec3d drawing_to_local(const DrawingFrame& f, const Vec3d& p) {
  const double a = f.swap_xy ? p.y : p.x, b = f.swap_xy ? p.x : p.y;
  return {a - f.origin_x, b - f.origin_y, p.z - f.z_offset};
}

Vec3d local_to_drawing(const DrawingFrame& f, const Vec3d& p) {
  const double x = p.x + f.origin_x, y = p.y + f.origin_y;
  return {f.swap_xy ? y : x, f.swap_xy ? x : y, p.z + f.z_offset};
}

namespace {

// The scalar value of the character at s[i] and its length; a stray byte counts as one
// character of its own.
struct Char {
  char32_t value = 0;
  size_t length = 1;
};

Char char_at(std::string_view s, size_t i) {
  const size_t n = utf8_sequence_length(s, i);
  if (n == 0) return {0xFFFD, 1};
  const auto b = [&](size_t k) { return static_cast<char32_t>(static_cast<unsigned char>(s[i + k])); };
  switch (n) {
    case 1:
      return {b(0), 1};
    case 2:
      return {((b(0) & 0x1F) << 6) | (b(1) & 0x3F), 2};
    case 3:
      return {((b(0) & 0x0F) << 12) | ((b(1) & 0x3F) << 6) | (b(2) & 0x3F), 3};
    default:
      return {((b(0) & 0x07) << 18) | ((b(1) & 0x3F) << 12) | ((b(2) & 0x3F) << 6) | (b(3) & 0x3F), 4};
  }
}

// Unicode's White_Space property.
bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

bool name_taken(std::string_view name, std::span<const CadLayer> a, std::span<const CadLayer> b) {
  const auto same = [&](const CadLayer& l) { return l.name == name; };
  return std::any_of(a.begin(), a.end(), same) || std::any_of(b.begin(), b.end(), same);
}

bool colour_taken(Rgb c, std::span<const CadLayer> a, std::span<const CadLayer> b) {
  const auto same = [&](const CadLayer& l) { return l.colour == c; };
  return std::any_of(a.begin(), a.end(), same) || std::any_of(b.begin(), b.end(), same);
}

CadLayer* layer_at(DrawingLayers d, size_t index) {
  return index < d.layers.size() ? &d.layers[index] : nullptr;
}

void clear_layer_choices(DrawingEditState& edit) {
  edit.parked_breakline_change.reset();
  edit.selected_line.reset();
  edit.grabbed_vertex.reset();
  edit.pending_vertex_move.reset();
}

}  // namespace

std::string requested_layer_name(std::string_view requested) {
  size_t begin = 0, end = requested.size();
  while (begin < end) {
    const Char c = char_at(requested, begin);
    if (!is_white_space(c.value)) break;
    begin += c.length;
  }
  // Trailing white space: scan forward, remembering where the last non-space ended.
  size_t last_end = begin;
  for (size_t i = begin; i < end;) {
    const Char c = char_at(requested, i);
    i += c.length;
    if (!is_white_space(c.value)) last_end = i;
  }
  end = last_end;
  size_t cut = begin, chars = 0;
  while (cut < end && chars < kMaxLayerNameChars) {
    cut += char_at(requested, cut).length;
    ++chars;
  }
  if (cut == begin) return kDefaultLayerName;
  return std::string(requested.substr(begin, cut - begin));
}

Rgb next_layer_colour(std::span<const CadLayer> existing, std::span<const CadLayer> batch, size_t count) {
  for (const Rgb& c : kLayerPalette)
    if (!colour_taken(c, existing, batch)) return c;
  return kLayerPalette[count % kLayerPalette.size()];
}

size_t add_cad_layer(DrawingLayers d, std::string_view requested) {
  CadLayer layer;
  layer.name = unique_layer_name(requested_layer_name(requested), d.layers);
  layer.colour = next_layer_colour(d.layers, {}, d.layers.size());
  d.layers.push_back(std::move(layer));
  return d.layers.size() - 1;
}

void rename_cad_layer(DrawingLayers d, size_t index, std::string_view requested) {
  CadLayer* layer = layer_at(d, index);
  if (layer == nullptr) return;
  const auto taken_by_other = [&](std::string_view name) {
    for (size_t i = 0; i < d.layers.size(); ++i)
      if (i != index && d.layers[i].name == name) return true;
    return false;
  };
  std::string name = unique_name(requested_layer_name(requested), taken_by_other, "（", "）");
  if (d.edit.line_target_layer == layer->name) d.edit.line_target_layer = name;
  layer->name = std::move(name);
}

bool delete_cad_layer(DrawingLayers d, size_t index) {
  if (index >= d.layers.size()) return false;
  const bool was_breakline = d.layers[index].breakline;
  if (d.edit.line_target_layer == d.layers[index].name) d.edit.line_target_layer.reset();
  d.layers.erase(d.layers.begin() + static_cast<ptrdiff_t>(index));
  clear_layer_choices(d.edit);
  forget_kind(d.history, EditKind::Drawing);  // the recorded layer indices shift
  return was_breakline;
}

bool remove_all_cad_layers(DrawingLayers d) {
  const bool any_breakline =
      std::any_of(d.layers.begin(), d.layers.end(), [](const CadLayer& l) { return l.breakline; });
  d.layers.clear();
  d.edit.line_target_layer.reset();
  clear_layer_choices(d.edit);
  forget_kind(d.history, EditKind::Drawing);  // the recorded layer indices shift
  return any_breakline;
}

void set_layer_visible(DrawingLayers d, size_t index, bool visible) {
  if (CadLayer* layer = layer_at(d, index)) layer->visible = visible;
}

void set_layer_colour(DrawingLayers d, size_t index, Rgb colour) {
  if (CadLayer* layer = layer_at(d, index)) layer->colour = colour;
}

void set_layer_breakline(DrawingLayers d, size_t index, bool breakline) {
  if (CadLayer* layer = layer_at(d, index)) layer->breakline = breakline;
}

void set_layer_line_width(DrawingLayers d, size_t index, float width) {
  CadLayer* layer = layer_at(d, index);
  if (layer == nullptr || !std::isfinite(width)) return;
  layer->line_width = std::clamp(width, kMinLineWidth, kMaxLineWidth);
}

std::string line_target_layer_name(std::span<const CadLayer> layers, const DrawingEditState& edit) {
  if (edit.line_target_layer && name_taken(*edit.line_target_layer, layers, {}))
    return *edit.line_target_layer;
  return kDrawnLineLayer;
}

std::vector<Polyline3d> breakline_polylines(std::span<const CadLayer> layers, const DrawingFrame& frame) {
  std::vector<Polyline3d> out;
  for (const CadLayer& layer : layers) {
    if (!layer.breakline) continue;
    for (const Polyline3d& line : layer.polylines) {
      Polyline3d local;
      local.reserve(line.size());
      for (const Vec3d& p : line) local.push_back(drawing_to_local(frame, p));
      out.push_back(std::move(local));
    }
  }
  return out;
}

BreaklineState breakline_state(std::span<const CadLayer> layers, bool swap_xy) {
  BreaklineState s{swap_xy, {}};
  s.flags.reserve(layers.size());
  for (const CadLayer& l : layers) s.flags.push_back(l.breakline ? 1 : 0);
  return s;
}

void restore_breakline_flags(std::vector<CadLayer>& layers, const BreaklineState& state) {
  const size_t n = std::min(layers.size(), state.flags.size());
  for (size_t i = 0; i < n; ++i) layers[i].breakline = state.flags[i] != 0;
}

}  // namespace zelphar
