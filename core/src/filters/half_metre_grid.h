#pragma once
// The half-metre plan grid of the floating-ground and review detectors: cell keys of
// points, row by row from the lower-left corner (points below the corner fall in row or
// column 0), and the flood fill both grow their patches with.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <span>
#include <vector>

#include "filters/tool_texts.h"
#include "zelphar/point_cloud.h"
#include "zelphar/result.h"

namespace zelphar::detail {

struct HalfMetreGrid {
  double x_min = 0, y_min = 0;
  size_t cols = 0, rows = 0;
  size_t key(const Vec3f& p) const {
    const double c = std::floor((p.x - x_min) * 2), r = std::floor((p.y - y_min) * 2);
    return static_cast<size_t>(r > 0 ? r : 0) * cols + static_cast<size_t>(c > 0 ? c : 0);
  }

  // The cells reached from `seed` (taken by the caller), breadth first over the eight
  // neighbours, appended to `reached` in the order they are reached. take(a, b) decides
  // whether neighbour b of reached cell a joins, and marks it taken when it does.
  template <class Take>
  void flood(size_t seed, std::vector<size_t>& reached, Take take) const {
    const size_t first = reached.size();
    reached.push_back(seed);
    for (size_t i = first; i < reached.size(); ++i) {
      const size_t a = reached[i];
      const ptrdiff_t r = static_cast<ptrdiff_t>(a / cols), c = static_cast<ptrdiff_t>(a % cols);
      for (ptrdiff_t rr = std::max<ptrdiff_t>(r - 1, 0);
           rr <= std::min<ptrdiff_t>(r + 1, static_cast<ptrdiff_t>(rows) - 1); ++rr) {
        for (ptrdiff_t cc = std::max<ptrdiff_t>(c - 1, 0);
             cc <= std::min<ptrdiff_t>(c + 1, static_cast<ptrdiff_t>(cols) - 1); ++cc) {
          const size_t b = static_cast<size_t>(rr) * cols + static_cast<size_t>(cc);
          if (take(a, b)) reached.push_back(b);
        }
      }
    }
  }
};

// The grid over the points' plan extent (at least one point). Refuses a plan coordinate that
// is not a number, and more than max_cells cells (counted in f64 before truncation).
inline Result<HalfMetreGrid> half_metre_grid_over(std::span<const Vec3f> positions, double max_cells) {
  double x_min = INFINITY, x_max = -INFINITY, y_min = INFINITY, y_max = -INFINITY;
  for (const Vec3f& p : positions) {
    if (!std::isfinite(p.x) || !std::isfinite(p.y)) return Error{kNotNumberText};
    x_min = std::min(x_min, double{p.x}), x_max = std::max(x_max, double{p.x});
    y_min = std::min(y_min, double{p.y}), y_max = std::max(y_max, double{p.y});
  }
  const double cols = 2 * (x_max - x_min) + 2, rows = 2 * (y_max - y_min) + 2;
  if (cols * rows > max_cells) return Error{kTooWideText};
  return HalfMetreGrid{x_min, y_min, static_cast<size_t>(cols), static_cast<size_t>(rows)};
}

}  // namespace zelphar::detail
