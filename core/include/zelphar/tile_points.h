#pragma once
// The tile size setting of the tiled filter kinds.

#include <cstdint>

namespace zelphar {

// Points per tile from the text of the user's tile-size setting (null when unset).
inline constexpr uint64_t kDefaultTilePoints = 10'000'000;
uint64_t parse_tile_points(const char* text);

}  // namespace zelphar
