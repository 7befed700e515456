#pragma once
// Outlines of editing regions in plan (the screen-space test of the selection shapes is
// in region_test).

#include <cstdint>
#include <span>
#include <vector>

#include "view/region_test.h"
#include "zelphar/region.h"

namespace zelphar {

inline constexpr int kCircleOutlinePoints = 72;

// Rectangle: its four corners; circle: 72 points counter-clockwise from +x; polygon: its vertices.
std::vector<PlanPoint> region_outline(const RegionShape& shape);

}  // namespace zelphar
