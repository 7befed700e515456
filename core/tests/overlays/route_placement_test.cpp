#include "zelphar/route_placement.h"

#include <gtest/gtest.h>

#include <cmath>

namespace zelphar {
namespace {

constexpr double kNorth = -100'000, kEast = 20'000;  // a place in zone 9

// A route point `north` and `east` metres from that place, as longitude and latitude.
Waypoint near(double north, double east) {
  const std::optional<LonLat> ll = plane_to_latlon(9, kNorth + north, kEast + east);
  Waypoint w;
  w.x = ll->lon;
  w.y = ll->lat;
  w.z = 60;
  return w;
}

TEST(RoutePlacement, ZoneSearchTakesTheFirstZoneWithinThirtyKilometres) {
  const PlanPoint math_centre{kEast, kNorth};    // cloud x east, y north
  const PlanPoint survey_centre{kNorth, kEast};  // cloud x north, y east
  const std::vector<PlaneZone> zones{9, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
  struct Case {
    double north;
    PlanPoint centre;
    bool found, survey;
  };
  const Case cases[] = {
      {29'000, math_centre, true, false},
      {31'000, math_centre, false, false},
      {0, survey_centre, true, true},
  };
  for (const Case& c : cases) {
    KmlRoute route;
    route.waypoints = {near(c.north, 0)};
    const std::optional<LonLat> mean = kml_mean_position(route);
    ASSERT_TRUE(mean);
    const std::optional<RouteZoneMatch> m = kml_zone_search(zones, *mean, c.centre);
    ASSERT_EQ(m.has_value(), c.found) << c.north;
    if (!m) {
      EXPECT_NEAR(*kml_zone_distance(9, *mean, c.centre), 31'000, 1);
      continue;
    }
    EXPECT_EQ(m->zone, 9);
    EXPECT_EQ(m->survey_axes, c.survey);
  }
  EXPECT_FALSE(kml_mean_position(KmlRoute{}));
}

TEST(RoutePlacement, ConversionAndTheGroundUnderEachWaypoint) {
  const std::vector<Waypoint> wgs{near(10, 20), near(500, 500)};
  const std::vector<Waypoint> plane = kml_waypoints_to_plane(wgs, 9, "clampToGround");
  ASSERT_EQ(plane.size(), 2u);
  EXPECT_NEAR(plane[0].x, kEast + 20, 1e-4);   // easting
  EXPECT_NEAR(plane[0].y, kNorth + 10, 1e-4);  // northing
  EXPECT_EQ(plane[0].z, 0);
  EXPECT_EQ(kml_waypoints_to_plane(wgs, 9, "relativeToGround")[0].z, 60);
  EXPECT_EQ(kml_waypoints_to_plane(wgs, 0, "absolute").size(), 0u);  // no zone: nothing converts

  // Cloud in mathematical order around the place.
  const Vec3d origin{kEast, kNorth, 100};
  const std::vector<Vec3f> points{{20, 10, 5}, {21, 11, 3}, {22.5f, 10, 1}, {200, 200, -50}};
  const auto ground = waypoint_ground_heights(points, origin, false, plane);
  ASSERT_EQ(ground.size(), 2u);
  ASSERT_TRUE(ground[0]);
  EXPECT_DOUBLE_EQ(*ground[0], 101);  // the lowest within 3 m; 22.5 is 2.5 m away
  EXPECT_FALSE(ground[1]);
  // The same cloud stored north first finds the same ground through the swapped axes.
  std::vector<Vec3f> survey;
  for (const Vec3f& p : points) survey.push_back({p.y, p.x, p.z});
  const auto swapped = waypoint_ground_heights(survey, {origin.y, origin.x, origin.z}, true, plane);
  EXPECT_EQ(swapped[0], ground[0]);
}

}  // namespace
}  // namespace zelphar
