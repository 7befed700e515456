#include "view/view_key.h"

#include <atomic>

namespace zelphar {

bool view_key_eq(const ViewKey& a, const ViewKey& b) {
  for (size_t i = 0; i < a.view_proj.size(); ++i)
    if (!(a.view_proj[i] == b.view_proj[i])) return false;
  return a.cursor.x == b.cursor.x && a.cursor.y == b.cursor.y && a.line_points == b.line_points &&
         a.layers_hash == b.layers_hash;
}

uint64_t visible_layers_hash(std::span<const CadLayer> layers, bool drawing_swapped) {
  uint64_t h = drawing_swapped ? 1 : 0;
  for (const CadLayer& l : layers)
    if (l.visible) h = h * 31 + (l.polylines_generation ^ static_cast<uint64_t>(l.polylines.size()));
  return h;
}

ViewKey view_key(const ViewFrame& frame, ScreenPoint cursor, uint64_t line_points,
                 std::span<const CadLayer> layers, bool drawing_swapped) {
  return {frame.view_proj, cursor, line_points, visible_layers_hash(layers, drawing_swapped)};
}

void mark_polylines_changed(CadLayer& layer) {
  // Shared by every layer of the run so that generations never repeat; UI thread and jobs
  // alike. The odd multiplier keeps them distinct and spreads them over all 64 bits, so
  // that XOR with a list's length, as the hash takes it, never cancels to a small value.
  static std::atomic<uint64_t> next{1};
  layer.polylines_generation = next.fetch_add(1, std::memory_order_relaxed) * 0x9E3779B97F4A7C15ULL;
}

}  // namespace zelphar
