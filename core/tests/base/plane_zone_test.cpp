/*
 * Checks the conversion between latitude and longitude and the plane coordinates of zones 1 to 19,
 * where x runs north and y runs east, in metres. Both directions return an empty optional for
 * input they refuse. Longitude comes before latitude in the arguments, while plane coordinates go
 * north first.
 */
#include "zelphar/plane_zone.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace zelphar {
namespace {

TEST(PlaneZone, OriginOfEveryZoneIsZero) {
  for (PlaneZone z = 1; z <= 19; ++z) {
    const auto o = zone_origin(z);
    ASSERT_TRUE(o);
    const auto p = latlon_to_plane(z, o->lon0, o->lat0);
    ASSERT_TRUE(p) << int(z);
    EXPECT_NEAR(p->x_north, 0, 0.001) << int(z);
    EXPECT_NEAR(p->y_east, 0, 0.001) << int(z);
  }
}

TEST(PlaneZone, Zone9KnownPoint) {
  // Tokyo area, zone 9: lat 35°40'N, lon 139°45'E -> published X, Y (GSI calculation).
  const auto p = latlon_to_plane(9, 139.75, 35 + 40.0 / 60);
  ASSERT_TRUE(p);
  // Both are negative because the point lies south and west of the zone's origin at 36°N,
  // 139°50'E; 20 minutes of latitude are about 37 km.
  EXPECT_NEAR(p->x_north, -36978.4075, 0.001);  // checked against the sixth-order series
  EXPECT_NEAR(p->y_east, -7544.3789, 0.001);
}

TEST(PlaneZone, RoundTrip) {
  struct Case {
    PlaneZone zone;
    double x, y;
  };
  const Case cases[] = {
      {9, -36978.41, -7544.38}, {1, 120000, -80000}, {13, 250000, 150000}, {19, -1000, 5000}};
  for (const Case& c : cases) {
    const auto ll = plane_to_latlon(c.zone, c.x, c.y);
    ASSERT_TRUE(ll) << int(c.zone);
    const auto p = latlon_to_plane(c.zone, ll->lon, ll->lat);
    ASSERT_TRUE(p);
    EXPECT_NEAR(p->x_north, c.x, 1e-5);
    EXPECT_NEAR(p->y_east, c.y, 1e-5);
  }
}

TEST(PlaneZone, RefusedInputs) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  EXPECT_FALSE(latlon_to_plane(0, 139.8, 35.7));
  EXPECT_FALSE(latlon_to_plane(20, 139.8, 35.7));
  EXPECT_FALSE(latlon_to_plane(9, 181, 35.7));
  EXPECT_FALSE(latlon_to_plane(9, 139.8, 90.5));
  // NaN compares false with every bound, so a check for values outside the range would not catch
  // it.
  EXPECT_FALSE(latlon_to_plane(9, 139.8, nan));
  EXPECT_FALSE(plane_to_latlon(9, 3000001, 0));
  EXPECT_FALSE(plane_to_latlon(9, 0, -3000001));
  EXPECT_FALSE(plane_to_latlon(0, 0, 0));
  EXPECT_FALSE(plane_to_latlon(9, nan, 0));
}

}  // namespace
}  // namespace zelphar
