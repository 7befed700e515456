#include "zelphar/tin.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace zelphar {
namespace {

// One face of plan area 2 (right triangle with legs 2) at the given heights.
Tin one_face(float ha, float hb, float hc) {
  return Tin{{{0, 0, ha}, {0, 2, hb}, {2, 0, hc}}, {0, 1, 2}, {}};
}

// Square pyramid of side 2, apex height 3, over base 0: four clockwise faces.
Tin pyramid() {
  Tin t;
  t.vertices = {{-1, -1, 0}, {1, -1, 0}, {1, 1, 0}, {-1, 1, 0}, {0, 0, 3}};
  t.triangles = {0, 4, 1, 1, 4, 2, 2, 4, 3, 3, 4, 0};
  return t;
}

TEST(TinStats, EmptyAndPyramid) {
  const TinStats empty = tin_stats(Tin{});
  EXPECT_EQ(empty.triangles, 0u);
  EXPECT_EQ(empty.plan_area, 0);
  EXPECT_EQ(empty.surface_area, 0);
  EXPECT_EQ(empty.z_min, std::numeric_limits<double>::infinity());
  EXPECT_EQ(empty.z_max, -std::numeric_limits<double>::infinity());

  const TinStats s = tin_stats(pyramid());
  EXPECT_EQ(s.triangles, 4u);
  EXPECT_DOUBLE_EQ(s.plan_area, 4.0);
  // Each face: base 2, slant height sqrt(1 + 9).
  EXPECT_NEAR(s.surface_area, 4 * 0.5 * 2 * std::sqrt(10.0), 1e-9);
  EXPECT_EQ(s.z_min, 0);
  EXPECT_EQ(s.z_max, 3);
}

TEST(TinStats, TiltedPlaneVerticalFaceNaNAndTrailingEntries) {
  // Plane z = x over the unit square: surface is sqrt(2) times the plan.
  Tin tilted{{{0, 0, 0}, {0, 1, 0}, {1, 1, 1}, {1, 0, 1}}, {0, 1, 2, 0, 2, 3}, {}};
  TinStats s = tin_stats(tilted);
  EXPECT_DOUBLE_EQ(s.plan_area, 1.0);
  EXPECT_NEAR(s.surface_area, std::sqrt(2.0), 1e-6);

  // A vertical face adds surface only; seven entries read as two faces; NaN height skipped.
  const float nan = std::numeric_limits<float>::quiet_NaN();
  Tin t{{{0, 0, 0}, {1, 0, 0}, {2, 0, 2}, {0, 1, nan}}, {0, 1, 2, 0, 1, 2, 3}, {}};
  s = tin_stats(t);
  EXPECT_EQ(s.triangles, 2u);
  EXPECT_EQ(s.plan_area, 0);
  EXPECT_NEAR(s.surface_area, 2 * 0.5 * 2 * 1, 1e-9);
  EXPECT_EQ(s.z_min, 0);
  EXPECT_EQ(s.z_max, 2);
}

TEST(TinEdges, SharedEdgeOnceAscending) {
  Tin t{{{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, {2, 1, 0, 0, 3, 2}, {}};
  const std::vector<TinEdge> expected = {{0, 1}, {0, 2}, {0, 3}, {1, 2}, {2, 3}};
  EXPECT_EQ(tin_edges(t), expected);
  EXPECT_TRUE(tin_edges(Tin{}).empty());
}

TEST(TinCutFill, KnownVolumes) {
  struct Case {
    const char* what;
    Tin tin;
    double base, above, below;
  };
  const double a = 2.0;  // plan area of one_face
  const Case cases[] = {
      {"flat above", one_face(1.5f, 1.5f, 1.5f), 0, 3, 0},
      {"flat below", one_face(-1.5f, -1.5f, -1.5f), 0, 0, 3},
      {"on the base", one_face(0, 0, 0), 0, 0, 0},
      {"one corner below", one_face(-1, 1, 1), 0, a / 3 + a / 12, a / 12},
      {"two corners below", one_face(-1, -1, 2), 0, 8 * a / 27, 8 * a / 27},
      {"base moves the plane", one_face(11, 11, 11), 10, 2, 0},
      {"pyramid", pyramid(), 0, 4.0, 0},  // base area 4 x height 3 / 3
      // Box: the pyramid cut at half height; the part above is a pyramid of an eighth volume.
      {"pyramid cut", pyramid(), 1.5, 0.5, 4.0 * 1.5 - 4.0 + 0.5},
  };
  for (const Case& c : cases) {
    const CutFill v = tin_cut_fill(c.tin, c.base);
    EXPECT_NEAR(v.above, c.above, 1e-9) << c.what;
    EXPECT_NEAR(v.below, c.below, 1e-9) << c.what;
  }
}

TEST(TinCutFill, SignedDifferenceIsPrismVolume) {
  // For any face, above - below is the signed prism volume against the base.
  Tin t{{{0, 0, 0.3f}, {0, 5, -2.2f}, {4, 1, 1.7f}, {6, 6, -0.4f}}, {0, 1, 2, 1, 3, 2}, {}};
  const double base = 0.1;
  const CutFill v = tin_cut_fill(t, base);
  double signed_sum = 0;
  for (size_t k = 0; k < 2; ++k) {
    const Vec3f& a = t.vertices[t.triangles[3 * k]];
    const Vec3f& b = t.vertices[t.triangles[3 * k + 1]];
    const Vec3f& c = t.vertices[t.triangles[3 * k + 2]];
    const double area = std::abs((b.x - a.x) * (c.y - a.y) - (c.x - a.x) * (b.y - a.y)) / 2;
    signed_sum += area * ((a.z - base) + (b.z - base) + (c.z - base)) / 3;
  }
  EXPECT_NEAR(v.above - v.below, signed_sum, 1e-9);
  EXPECT_GT(v.above, 0);
  EXPECT_GT(v.below, 0);
}

}  // namespace
}  // namespace zelphar
