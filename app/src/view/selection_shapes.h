#pragma once
// Outlines of editing regions in plan, and the screen-space test of the 3-D selection
// shapes that the region-test workers run for every candidate point.

#include <cstdint>
#include <span>
#include <vector>

#include "zelphar/region.h"

namespace zelphar {

inline constexpr int kCircleOutlinePoints = 72;

struct ScreenPoint {
  float x = 0, y = 0;
};

// Rectangle: its four corners; circle: 72 points counter-clockwise from +x; polygon: its vertices.
std::vector<PlanPoint> region_outline(const RegionShape& shape);

// `kind` in the numbering of the selection tool: 1 rectangle (two opposite corners),
// 2 circle (centre, then a point on the rim), anything else a closed polygon under the
// even-odd rule. Too few points give false.
bool point_in_screen_shape(uint8_t kind, std::span<const ScreenPoint> points, float x, float y);

}  // namespace zelphar
