#include "overlays/waypoint_heights.h"

#include <gtest/gtest.h>

namespace zelphar {
namespace {

// Points given in world coordinates around the origin (1000, 2000, 50); bounds from 990 to
// 1010 and 1990 to 2010.
PointCloud cloud_of(std::initializer_list<std::array<double, 4>> points) {
  PointCloud c;
  c.origin = {1000, 2000, 50};
  c.bounds_min = {990, 1990, 0};
  c.bounds_max = {1010, 2010, 100};
  for (const auto& p : points) {
    c.positions.push_back(to_local(c.origin, {p[0], p[1], p[2]}));
    c.classes.push_back(static_cast<uint8_t>(p[3]));
  }
  return c;
}

Waypoint at(double x, double y) {
  Waypoint w;
  w.x = x, w.y = y;
  return w;
}

TEST(WaypointGround, RadiusBoundsAndAxisOrder) {
  const PointCloud c = cloud_of({{1000, 2000, 60, 1}, {1010, 2005, 70, 1}});
  const std::vector<Waypoint> w = {
      at(1002.9, 2000),  // 2.9 m from the first point
      at(1003.1, 2000),  // 3.1 m
      at(1013, 2005),    // 3 m outside the bounds, 3 m from the second point: searched
      at(1013.5, 2005),  // 3.5 m outside: not searched
      at(2000, 1000),    // only found with the axes exchanged
  };
  const WaypointGround g = waypoint_ground_heights(c, c.origin, false, w);
  ASSERT_EQ(g.heights.size(), 5u);
  EXPECT_EQ(g.heights[0], std::optional<double>(60));
  EXPECT_EQ(g.heights[1], std::nullopt);
  EXPECT_EQ(g.heights[2], std::optional<double>(70));
  EXPECT_EQ(g.heights[3], std::nullopt);
  EXPECT_EQ(g.heights[4], std::nullopt);
  EXPECT_FALSE(g.from_ground_class);
  EXPECT_EQ(waypoint_ground_heights(c, c.origin, true, w).heights[4], std::optional<double>(60));
}

TEST(WaypointGround, GroundPointsWinOverLowNoiseWhenTheCloudHasThem) {
  // A low noise point right under the waypoint, ground a little higher, a tree higher still.
  const std::vector<Waypoint> w = {at(1000, 2000), at(1008, 2008)};
  const PointCloud mixed = cloud_of({{1000, 2000, 40, 7},
                                     {1001, 2000, 52, 2},
                                     {1000, 2001, 58, 5},
                                     {1008, 2008, 61, 5},
                                     {1009, 2008, 62, 5}});
  const WaypointGround g = waypoint_ground_heights(mixed, mixed.origin, false, w);
  EXPECT_TRUE(g.from_ground_class);
  EXPECT_EQ(g.heights[0], std::optional<double>(52));
  EXPECT_EQ(g.heights[1], std::nullopt);  // only trees near it: no ground height
  EXPECT_EQ(waypoint_ground_source_text(g), "地上高は、地面（分類2）の点から求めました");

  const PointCloud unclassified = cloud_of({{1000, 2000, 40, 1}, {1001, 2000, 52, 1}, {1008, 2008, 61, 0}});
  const WaypointGround all = waypoint_ground_heights(unclassified, unclassified.origin, false, w);
  EXPECT_FALSE(all.from_ground_class);
  EXPECT_EQ(all.heights[0], std::optional<double>(40));  // the lowest of all points
  EXPECT_EQ(all.heights[1], std::optional<double>(61));
  EXPECT_EQ(waypoint_ground_source_text(all),
            "地面（分類2）の点がないため、地上高は、すべての点のうち低い点から求めました");
}

TEST(WaypointGround, NoWaypointOverTheCloudGivesNoHeights) {
  const PointCloud c = cloud_of({{1000, 2000, 60, 2}});
  const std::vector<Waypoint> w = {at(5000, 5000)};
  EXPECT_EQ(waypoint_ground_heights(c, c.origin, false, w).heights,
            (std::vector<std::optional<double>>{std::nullopt}));
  EXPECT_TRUE(waypoint_ground_heights(c, c.origin, false, {}).heights.empty());
}

TEST(WaypointGround, ARoutePlacedOnTheGroundKeepsHeightsPerWaypointAndSaysWhereTheyCameFrom) {
  FlightRoute route;
  route.survey_axes = true;  // the route's first coordinate is the cloud's y
  route.waypoints = {at(2000, 1001), at(2000, 1500)};
  const PointCloud low_noise = cloud_of({{1000, 2000, 40, 7}, {1001, 2000, 60, 2}});
  EXPECT_EQ(place_route_on_ground(route, low_noise), "地上高は、地面（分類2）の点から求めました");
  EXPECT_EQ(route.ground_heights, (std::vector<std::optional<double>>{60.0, std::nullopt}));
  const PointCloud unclassified = cloud_of({{1000, 2000, 40, 7}, {1001, 2000, 60, 1}});
  EXPECT_EQ(place_route_on_ground(route, unclassified),
            "地面（分類2）の点がないため、地上高は、すべての点のうち低い点から求めました");
  EXPECT_EQ(route.ground_heights[0], std::optional<double>(40.0));
}

}  // namespace
}  // namespace zelphar
