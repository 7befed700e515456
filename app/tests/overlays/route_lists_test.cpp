/*
 * Checks how route coordinates become plane positions, how heights over the ground are listed, and
 * how a zone is found for a route. Input that cannot be used, such as a coordinate that does not
 * convert or a waypoint without ground, is left out of the result, so result lists can be shorter
 * than their input.
 */
#include "overlays/route_lists.h"

#include <gtest/gtest.h>

#include <cmath>

namespace zelphar {
namespace {

TEST(RouteLists, ClampToGroundDropsHeightsOnlyWhenSpelledExactly) {
  const std::vector<Vec3d> lla{{139.7, 35.7, 120}, {500, 95, 1}};  // the second does not convert
  const std::vector<Vec3d> clamped = kml_coords_to_plane(lla, 9, "clampToGround");
  ASSERT_EQ(clamped.size(), 1u);
  EXPECT_EQ(clamped[0].z, 0);
  const std::optional<PlaneXY> p = latlon_to_plane(9, 139.7, 35.7);
  ASSERT_TRUE(p);
  EXPECT_EQ(clamped[0].x, p->y_east) << "east first";
  EXPECT_EQ(kml_coords_to_plane(lla, 9, "ClampToGround")[0].z, 120);
}

TEST(RouteLists, ClearancesSkipWaypointsWithoutGround) {
  std::vector<Waypoint> w(3);
  w[0].z = 10;
  w[1].z = 20;
  w[2].z = 30;
  // The second waypoint has no ground and the third lies past the list's end. For the first,
  // clearance is 100 - 5 = 95, without its own z; its height above ground is 10 + 35 - 5 = 40.
  const std::vector<std::optional<double>> ground{5.0, std::nullopt};
  EXPECT_EQ(waypoint_clearances(w, ground, 100), (std::vector<double>{95}));
  EXPECT_EQ(waypoint_heights_above_ground(w, ground, 35), (std::vector<double>{40}));
}

TEST(RouteLists, ZoneSearchTakesTheFirstFittingZone) {
  // North and east lie far apart here, so only one axis order fits.
  const std::optional<PlaneXY> in9 = latlon_to_plane(9, 139.6, 36.3);
  ASSERT_TRUE(in9);
  ASSERT_GT(std::fabs(in9->x_north - in9->y_east), kRouteZoneReach);
  const std::vector<PlaneZone> zones{9, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
  const auto hit = find_route_zone(zones, 139.6, 36.3, {in9->x_north + 100, in9->y_east});
  ASSERT_TRUE(hit);
  EXPECT_EQ(hit->first, 9);
  EXPECT_TRUE(hit->second) << "survey order: (north, east)";
  EXPECT_FALSE(find_route_zone(zones, 139.6, 36.3, {in9->x_north + 5e6, in9->y_east + 5e6}));
}

}  // namespace
}  // namespace zelphar
