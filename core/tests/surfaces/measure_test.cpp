/*
 * Pins the numbers that the measuring functions return for segments, polylines, polygons and the
 * angle at a vertex. The inputs are chosen so that results can be worked out by hand. The
 * degenerate ones (vertical, zero length, too few points) show which flag, kind or empty result
 * tells the caller that a value is missing.
 */
#include "zelphar/measure.h"

#include <gtest/gtest.h>

#include <cmath>

namespace zelphar {
namespace {

TEST(Measure, Segments) {
  SegmentMeasure s = measure_segment({0, 0, 0}, {6, 8, 1});
  EXPECT_TRUE(s.slope_valid);
  EXPECT_DOUBLE_EQ(s.horizontal, 10);
  EXPECT_DOUBLE_EQ(s.height_diff, 1);
  // The run is the plan length hypot(6, 8) = 10, so a rise of 1 gives 10 percent and atan(0.1) =
  // 5.71 degrees.
  EXPECT_DOUBLE_EQ(s.slope_percent, 10);
  EXPECT_DOUBLE_EQ(s.slope_degrees, 5.710593137499642);
  EXPECT_DOUBLE_EQ(s.distance_3d, std::hypot(10.0, 1.0));

  s = measure_segment({1, 1, 5}, {1, 1, 2});
  EXPECT_FALSE(s.slope_valid);
  EXPECT_EQ(s.horizontal, 0);
  EXPECT_DOUBLE_EQ(s.slope_degrees, -90);
  EXPECT_EQ(measure_segment({1, 1, 1}, {1, 1, 1}).slope_degrees, 0);

  EXPECT_TRUE(measure_segments(std::vector<Vec3d>{{0, 0, 0}}).empty());
  const std::vector<Vec3d> line = {{0, 0, 0}, {3, 4, 0}, {3, 4, 2}};
  const PolylineMeasure p = measure_polyline(line);
  EXPECT_EQ(p.segment_lengths, (std::vector<double>{5, 2}));
  EXPECT_DOUBLE_EQ(p.total_3d, 7);
  EXPECT_DOUBLE_EQ(p.total_horizontal, 5);
  const PolylineMeasure none = measure_polyline(std::vector<Vec3d>{{1, 2, 3}});
  EXPECT_TRUE(none.segment_lengths.empty());
  EXPECT_EQ(none.total_3d, 0);
}

TEST(Measure, Polygons) {
  const std::vector<Vec3d> tri = {{0, 0, 0}, {10, 0, 0}, {0, 10, 10}};
  auto m = measure_polygon(tri);
  ASSERT_TRUE(m);
  EXPECT_DOUBLE_EQ(m->plan_area, 50);
  // Half the length of the edge cross product (0, -100, 100), 141.42 / 2; the plan area takes only
  // its z part, 100 / 2.
  EXPECT_DOUBLE_EQ(m->surface_area, 70.71067811865476);
  EXPECT_DOUBLE_EQ(m->perimeter, 41.46264369941973);
  const std::vector<Vec3d> clockwise = {{0, 0, 0}, {0, 10, 10}, {10, 0, 0}};
  EXPECT_DOUBLE_EQ(measure_polygon(clockwise)->plan_area, 50);
  EXPECT_FALSE(measure_polygon(std::vector<Vec3d>{{0, 0, 0}, {1, 1, 1}}));
}

TEST(Measure, VertexAngles) {
  struct Case {
    const char* what;
    Vec3d a, v, b;
    uint8_t kind;
    double plan, d3;
  };
  const Case cases[] = {
      {"right angle, both arms rising 45 degrees", {1, 0, 1}, {0, 0, 0}, {0, 1, 1}, kAngleBoth, 90, 60},
      {"vertical arm", {0, 0, 5}, {0, 0, 0}, {3, 0, 0}, kAngle3dOnly, 0, 90},
      {"zero arm", {0, 0, 0}, {0, 0, 0}, {3, 0, 0}, kAngleNone, 0, 0},
      {"straight", {-1, 0, 0}, {0, 0, 0}, {2, 0, 0}, kAngleBoth, 180, 180},
  };
  for (const Case& c : cases) {
    const AngleMeasure m = measure_vertex_angle(c.a, c.v, c.b);
    EXPECT_EQ(m.kind, c.kind) << c.what;
    // A vertical arm has no direction in plan, so kAngle3dOnly skips the plan check; a zero arm
    // skips both.
    if (c.kind != kAngleNone) {
      EXPECT_NEAR(m.degrees_3d, c.d3, 1e-9) << c.what;
    }
    if (c.kind == kAngleBoth) {
      EXPECT_NEAR(m.plan_degrees, c.plan, 1e-9) << c.what;
    }
  }
}

}  // namespace
}  // namespace zelphar
