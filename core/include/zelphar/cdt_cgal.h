#pragma once
// Constrained Delaunay triangulation with breaklines (CGAL).

#include <cstdint>
#include <span>
#include <vector>

#include "zelphar/region.h"
#include "zelphar/result.h"
#include "zelphar/triangulation.h"

namespace zelphar {

// Constrained Delaunay triangulation of distinct, finite plan positions with the given
// constraint edges inserted in order, each split at its crossings with earlier ones.
// More than `max_vertices` vertices after an edge gives kTooManyCrossingsText; a refused
// position, a bad edge or any internal failure of the triangulation gives
// kBreaklineTriangulationFailedText.
Result<ConstrainedTriangulation> constrained_delaunay(std::span<const PlanPoint> points,
                                                      std::span<const ConstraintEdge> edges,
                                                      uint64_t max_vertices);

}  // namespace zelphar
