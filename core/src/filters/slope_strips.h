#pragma once
// The short triangles of a plan Delaunay triangulation, made tile by tile in parallel.

#include <cstdint>
#include <span>
#include <vector>

#include "zelphar/point_cloud.h"
#include "zelphar/result.h"
#include "zelphar/triangulation.h"

namespace zelphar {

// Points on a grid of square cells, at most one per cell, sorted by (row, column); cell
// numbers counted from (x0, y0) with `scale` cells per metre.
struct RowSortedPoints {
  std::span<const Vec3d> points;
  std::span<const uint64_t> row, col;
  double x0 = 0, y0 = 0, scale = 1;
};

// The Delaunay triangles (counter-clockwise, smallest index first, sorted) whose plan extent
// spans at most `max_span` cells of 1/span_scale metres each way, cells counted from 0.
// The same triangles as one whole triangulation gives, whatever the thread count; when
// four points are too nearly on one circle to be sure, the whole triangulation is made.
Result<std::vector<TriangleIndices>> short_delaunay_triangles(const RowSortedPoints& pts, int64_t max_span,
                                                              double span_scale);

}  // namespace zelphar
