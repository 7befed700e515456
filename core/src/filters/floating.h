#pragma once
// Floating ground: class-2 points that float above the ground, as layers above an empty
// gap over the lowest layer of a cell (trees) or as small patches standing clearly above
// everything around them (roofs).

#include <cstdint>
#include <span>
#include <vector>

#include "zelphar/point_cloud.h"
#include "zelphar/result.h"

namespace zelphar {

// One mark byte per (class-2) point, 1 = floating.
Result<std::vector<uint8_t>> find_floating_ground(std::span<const Vec3f> ground, float tree_layer_gap,
                                                  float roof_height_diff, double roof_area_max);

inline constexpr double kMaxFloatingCells = 30'000'000.0;

}  // namespace zelphar
