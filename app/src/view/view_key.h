#pragma once
// The key of the view's hover caches (the snap search and the cut tool's hover pick):
// the search reruns only when the view, the cursor, the visible drawing layers or the
// line being drawn changed.

#include <cstdint>
#include <optional>
#include <span>

#include "view/view_coords.h"
#include "zelphar/overlay_records.h"

namespace zelphar {

struct ViewKey {
  Mat4 view_proj{};
  ScreenPoint cursor;
  uint64_t line_points = 0;
  uint64_t layers_hash = 0;
};

// Every float equal (a NaN equals nothing) and the integers equal.
bool view_key_eq(const ViewKey& a, const ViewKey& b);

// From the exchange flag, then per visible layer: hash x 31 + (generation XOR length).
uint64_t visible_layers_hash(std::span<const CadLayer> layers, bool drawing_swapped);

ViewKey view_key(const ViewFrame& frame, ScreenPoint cursor, uint64_t line_points,
                 std::span<const CadLayer> layers, bool drawing_swapped);

// Gives the layer's polylines a generation no list has had before in this run. Whoever
// installs, replaces or edits a layer's polylines calls it, so that a list reallocated at
// an old address can never look unchanged to the caches.
void mark_polylines_changed(CadLayer& layer);

// Runs `search` and stores the key unless the cache holds an equal key; true when it ran.
template <class Search>
bool refresh_if_key_changed(std::optional<ViewKey>& cache, const ViewKey& key, Search&& search) {
  if (cache && view_key_eq(*cache, key)) return false;
  search();
  cache = key;
  return true;
}

}  // namespace zelphar
