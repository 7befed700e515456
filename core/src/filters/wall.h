#pragma once
// Retaining walls and slopes to ground: non-ground points on steep, continuous faces next
// to the classified ground, which should become ground.

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "zelphar/point_cloud.h"
#include "zelphar/result.h"

namespace zelphar {

// One mark byte per point (1 = should become ground). With a limit (cloud-local
// elevation), the grown ground is also extended over slopes at the tile's edges above it.
Result<std::vector<uint8_t>> find_wall_ground(std::span<const Vec3f> positions,
                                              std::span<const uint8_t> classes, std::optional<float> limit);

inline constexpr double kMaxWallCells = 10'000'000.0;
inline constexpr double kWallCellsPerMetre = 4.0;

}  // namespace zelphar
