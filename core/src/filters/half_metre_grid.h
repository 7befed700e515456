#pragma once
// The half-metre plan grid of the floating-ground and review detectors: cell keys of
// points, row by row from the lower-left corner (points below the corner fall in row or
// column 0).

#include <cmath>
#include <cstddef>

#include "zelphar/point_cloud.h"

namespace zelphar::detail {

struct HalfMetreGrid {
  double x_min = 0, y_min = 0;
  size_t cols = 0, rows = 0;
  size_t key(const Vec3f& p) const {
    const double c = std::floor((p.x - x_min) * 2), r = std::floor((p.y - y_min) * 2);
    return static_cast<size_t>(r > 0 ? r : 0) * cols + static_cast<size_t>(c > 0 ? c : 0);
  }
};

}  // namespace zelphar::detail
