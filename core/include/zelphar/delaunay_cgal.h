#pragma once
// Plain 2-D Delaunay triangulation (CGAL).

#include <cstdint>
#include <span>
#include <vector>

#include "zelphar/region.h"
#include "zelphar/result.h"
#include "zelphar/triangulation.h"

namespace zelphar {

// Plain 2-D Delaunay triangulation of the plan positions. Faces are index triples into
// `points`, counter-clockwise seen from above, covering the convex hull. Coincident
// positions yield one vertex (the index of one of them); non-finite positions are left
// out. Fewer than three distinct positions, or all on one line, give no face.
Result<std::vector<TriangleIndices>> delaunay_triangles(std::span<const PlanPoint> points);

}  // namespace zelphar
