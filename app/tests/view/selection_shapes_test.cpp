/*
 * Checks the plan outline drawn for each region shape and the test that decides whether a screen
 * point lies in a shape. Outlines run counter-clockwise, and the screen test counts a rectangle's
 * corners and a circle's rim as inside.
 */
#include "view/selection_shapes.h"

#include <gtest/gtest.h>

#include <cmath>

namespace zelphar {
namespace {

TEST(RegionOutline, RectangleCircleAndPolygon) {
  EXPECT_EQ(region_outline(RectangleShape{1, 2, 5, 7}),
            (std::vector<PlanPoint>{{1, 2}, {5, 2}, {5, 7}, {1, 7}}));
  const std::vector<PlanPoint> circle = region_outline(CircleShape{2, 10, 20});
  // 72 points are 5 degrees apart, so index 18 is at 90 degrees.
  ASSERT_EQ(circle.size(), 72u);
  EXPECT_EQ(circle[0], (PlanPoint{12, 20}));
  EXPECT_NEAR(circle[18].x, 10, 1e-12);  // a quarter turn counter-clockwise
  EXPECT_NEAR(circle[18].y, 22, 1e-12);
  const PolygonShape tri{{{0, 0}, {1, 0}, {0, 1}}};
  EXPECT_EQ(region_outline(tri), tri.vertices);
}

TEST(PointInScreenShape, EachKind) {
  // The larger corner comes first, so the rectangle test must not rely on corner order. The
  // circle's radius is 5, which puts (5, 0.5) just outside.
  const std::vector<ScreenPoint> corners = {{10, 20}, {0, 0}};
  const std::vector<ScreenPoint> circle = {{0, 0}, {3, 4}};
  // An L-shaped outline: its notch is outside under the even-odd rule.
  const std::vector<ScreenPoint> ell = {{0, 0}, {10, 0}, {10, 4}, {4, 4}, {4, 10}, {0, 10}};
  struct Case {
    uint8_t kind;
    const std::vector<ScreenPoint>* points;
    float x, y;
    bool inside;
  };
  const Case cases[] = {
      {1, &corners, 10, 20, true}, {1, &corners, 0, 0, true},    {1, &corners, 10.5f, 5, false},
      {2, &circle, 0, 5, true},    {2, &circle, 5, 0.5f, false}, {3, &ell, 2, 8, true},
      {4, &ell, 8, 2, true},       {3, &ell, 8, 8, false},       {3, &ell, -1, 2, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(point_in_screen_shape(c.kind, *c.points, c.x, c.y), c.inside)
        << int{c.kind} << " " << c.x << "," << c.y;
  }
  EXPECT_FALSE(point_in_screen_shape(3, {}, 0, 0));
  // One corner makes no rectangle, so even the point equal to it is outside.
  EXPECT_FALSE(point_in_screen_shape(1, std::vector<ScreenPoint>{{0, 0}}, 0, 0));
}

}  // namespace
}  // namespace zelphar
