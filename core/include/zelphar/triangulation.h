#pragma once
// What the Delaunay triangulations give: index triples, constraint edges, and their
// failure texts. The triangulations themselves are in the two *_cgal units, so that the
// heavy geometry library is compiled in as few units as possible.

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "zelphar/region.h"
#include "zelphar/result.h"

namespace zelphar {

using TriangleIndices = std::array<uint32_t, 3>;

using ConstraintEdge = std::array<uint32_t, 2>;

inline constexpr const char* kBreaklineTriangulationFailedText =
    "ブレイクラインを三角網に入れられませんでした（重なった線や、座標がおかしい線がないか確かめてください）";
inline constexpr const char* kTooManyCrossingsText =
    "ブレイクラインの交わる所が多すぎます（使うレイヤを減らすか、格子を大きくしてください）";

struct ConstrainedTriangulation {
  // Vertex i < input size is input position i; later ones were made where constraint
  // edges cross, in the order the triangulation made them.
  std::vector<PlanPoint> positions;
  std::vector<TriangleIndices> faces;  // inner faces, counter-clockwise seen from above
};

}  // namespace zelphar
