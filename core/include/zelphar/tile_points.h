#pragma once
// The tile size setting of the tiled filter kinds.

#include <cstdint>

namespace zelphar {

// Points per tile from ZELPHAR_TILE_POINTS text (null when unset).
inline constexpr uint64_t kDefaultTilePoints = 10'000'000;
uint64_t parse_tile_points(const char* text);
uint64_t tile_points_from_env();

}  // namespace zelphar
