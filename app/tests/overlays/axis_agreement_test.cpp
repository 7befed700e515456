// Parcel boundaries and flight routes meet the cloud in the same axis order: a cloud in
// the survey order (X = north) has its north in x for both, a cloud in the X-east order
// its east.

#include <gtest/gtest.h>

#include <vector>

#include "overlays/cloud_axes.h"
#include "overlays/route_lists.h"
#include "zelphar/plane_zone.h"
#include "zelphar/route_placement.h"

namespace zelphar {
namespace {

TEST(AxisOrder, ParcelsAndFlightRoutesLandOnTheSamePlaceOfTheCloud) {
  constexpr PlaneZone kZone = 9;
  const double lon = 139.7599, lat = 35.6899;
  const auto p = latlon_to_plane(kZone, lon, lat);
  ASSERT_TRUE(p);
  for (const bool survey_order : {false, true}) {
    // The view's flags of a LAS file in that order.
    const bool x_is_north = cloud_x_is_north(false, !survey_order);
    ASSERT_EQ(x_is_north, survey_order);
    const PlanPoint centre = cloud_plan_from_east_north(x_is_north, {p->y_east, p->x_north});

    const std::optional<RouteZoneMatch> match =
        kml_zone_search(std::vector<PlaneZone>{kZone}, {lon, lat}, centre);
    ASSERT_TRUE(match);
    EXPECT_EQ(match->survey_axes, survey_order);
    FlightRoute route;
    route.survey_axes = match->survey_axes;
    Waypoint read;
    read.x = lon;
    read.y = lat;
    const std::vector<Waypoint> waypoints =
        kml_waypoints_to_plane(std::vector<Waypoint>{read}, kZone, "absolute");
    ASSERT_EQ(waypoints.size(), 1u);
    const Vec3d at = route_to_view({}, route, {waypoints[0].x, waypoints[0].y, 0});

    EXPECT_NEAR(at.x, centre.x, 1e-6) << survey_order;
    EXPECT_NEAR(at.y, centre.y, 1e-6) << survey_order;
    // A text file or a TIFF has no order of its own: x is east.
    EXPECT_FALSE(cloud_x_is_north(true, !survey_order));
  }
}

}  // namespace
}  // namespace zelphar
