#include "zelphar/triangulation.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "zelphar/cdt_cgal.h"
#include "zelphar/delaunay_cgal.h"

namespace zelphar {
namespace {

double signed_area(const std::vector<PlanPoint>& p, const TriangleIndices& t) {
  const PlanPoint a = p[t[0]], b = p[t[1]], c = p[t[2]];
  return 0.5 * ((b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x));
}

TEST(Delaunay, GridCoversHullCounterClockwise) {
  std::vector<PlanPoint> pts;
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 5; ++x) pts.push_back({double(x), double(y)});
  auto faces = delaunay_triangles(pts);
  ASSERT_TRUE(faces.ok());
  EXPECT_EQ(faces->size(), 32u);  // 2n - 2 - hull vertices for a 5 x 5 grid
  double area = 0;
  for (const auto& f : *faces) {
    const double a = signed_area(pts, f);
    EXPECT_GT(a, 0);
    area += a;
  }
  EXPECT_DOUBLE_EQ(area, 16.0);
}

TEST(Delaunay, DegenerateInputs) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    const char* what;
    std::vector<PlanPoint> pts;
    size_t faces;
  };
  const Case cases[] = {
      {"empty", {}, 0},
      {"two points", {{0, 0}, {1, 1}}, 0},
      {"collinear", {{0, 0}, {1, 1}, {2, 2}, {3, 3}}, 0},
      {"duplicates", {{0, 0}, {0, 0}, {1, 0}, {0, 1}}, 1},
      {"NaN left out", {{0, 0}, {nan, 0}, {1, 0}, {0, 1}}, 1},
  };
  for (const Case& c : cases) {
    auto faces = delaunay_triangles(c.pts);
    ASSERT_TRUE(faces.ok()) << c.what;
    EXPECT_EQ(faces->size(), c.faces) << c.what;
    for (const auto& f : *faces)
      for (uint32_t i : f) EXPECT_TRUE(std::isfinite(c.pts[i].x)) << c.what;
  }
}

TEST(ConstrainedDelaunay, KeepsInputOrderAppendsCrossingsAndWatchesSize) {
  // The square's diagonals are constraints; the Delaunay edge between them would not be.
  const std::vector<PlanPoint> pts = {{0, 0}, {4, 0}, {4, 4}, {0, 4}};
  const std::vector<ConstraintEdge> edges = {{0, 2}, {1, 3}};
  auto t = constrained_delaunay(pts, edges, 10);
  ASSERT_TRUE(t.ok());
  ASSERT_EQ(t->positions.size(), 5u);
  for (size_t i = 0; i < pts.size(); ++i) EXPECT_EQ(t->positions[i], pts[i]);
  EXPECT_NEAR(t->positions[4].x, 2, 1e-12);
  EXPECT_NEAR(t->positions[4].y, 2, 1e-12);
  ASSERT_EQ(t->faces.size(), 4u);
  for (const auto& f : t->faces) EXPECT_GT(signed_area(t->positions, f), 0);

  auto over = constrained_delaunay(pts, edges, 4);
  ASSERT_FALSE(over.ok());
  EXPECT_EQ(over.err().text, kTooManyCrossingsText);

  struct Bad {
    const char* what;
    std::vector<PlanPoint> pts;
    std::vector<ConstraintEdge> edges;
  };
  const Bad bad[] = {
      {"NaN position", {{0, 0}, {std::nan(""), 1}, {1, 0}}, {}},
      {"duplicate position", {{0, 0}, {0, 0}, {1, 0}}, {}},
      {"edge beyond the points", pts, {{0, 9}}},
  };
  for (const Bad& b : bad) {
    auto r = constrained_delaunay(b.pts, b.edges, 100);
    ASSERT_FALSE(r.ok()) << b.what;
    EXPECT_EQ(r.err().text, kBreaklineTriangulationFailedText) << b.what;
  }
}

}  // namespace
}  // namespace zelphar
