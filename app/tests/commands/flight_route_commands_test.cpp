// The flight-route panel's edits, requests and texts.

#include "commands/flight_route_commands.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>

#include "dialogs/flight_route_window_logic.h"
#include "state/app_state.h"

namespace zelphar {
namespace {

// Waypoints at relative altitude 50 m over the given grounds (none: outside the cloud).
FlightRoute route_over(std::vector<std::optional<double>> grounds, std::optional<double> altitude = 50) {
  // With the take-off elevation at 10 and z at 50, each waypoint flies at elevation 60. The
  // expected heights in the tests below follow from that.
  FlightRoute r;
  r.name = "route";
  r.altitude = altitude;
  r.take_off_elevation = 10;
  for (size_t i = 0; i < grounds.size(); ++i) {
    Waypoint w;
    w.name = "WP" + std::to_string(i + 1);
    w.x = 20'000 + static_cast<double>(i);  // easting
    w.y = -100'000;                         // northing
    w.z = 50;
    r.waypoints.push_back(w);
  }
  // Moved only after the loop, which still needs the size of the list.
  r.ground_heights = std::move(grounds);
  return r;
}

TEST(FlightRoutePanel, HeightsAboveGroundTheirSummaryAndTheEstimate) {
  FlightRoute r = route_over({12.0, 14.0, std::nullopt});
  // 10 + 50 - 12 = 48 and 10 + 50 - 14 = 46. The third waypoint has no ground below it and is left
  // out, so the mean is 47.
  EXPECT_EQ(route_heights(r), (std::vector<double>{48, 46}));
  EXPECT_EQ(route_height_summary(r),
            "点群の上のウェイポイント 2 点の地上高: 平均 47.0 m（46.0〜48.0 m） / 航路の高度 50 m");
  EXPECT_TRUE(take_off_estimate_offered(r));
  // From a take-off at 13 the route flies at 63, which is 51 and 49 above the two grounds: on
  // average the route's own altitude of 50.
  EXPECT_EQ(estimated_take_off_elevation(r), 13.0);
  EXPECT_EQ(estimated_take_off_elevation(route_over({12.0})), 12.0);

  // Without a route altitude there is nothing to estimate against. The summary drops its last part
  // but still gives the heights.
  r.altitude.reset();
  EXPECT_EQ(route_height_summary(r), "点群の上のウェイポイント 2 点の地上高: 平均 47.0 m（46.0〜48.0 m）");
  EXPECT_FALSE(take_off_estimate_offered(r));
  EXPECT_EQ(estimated_take_off_elevation(r), std::nullopt);

  FlightRoute sea = route_over({12.0});
  sea.heights_above_take_off = false;  // heights above sea level: z - ground
  // 50 - 12 = 38: the take-off elevation of 10 plays no part when z is already above sea level.
  EXPECT_EQ(route_heights(sea), (std::vector<double>{38}));
  EXPECT_FALSE(take_off_estimate_offered(sea));

  // With no waypoint over the cloud there is no height to average, so the summary is absent and
  // not a text with zeros.
  const FlightRoute outside = route_over({std::nullopt, std::nullopt});
  EXPECT_EQ(route_height_summary(outside), std::nullopt);
  EXPECT_FALSE(take_off_estimate_offered(outside));
}

TEST(FlightRoutePanel, WaypointLinesNameNorthingFirst) {
  FlightRoute r = route_over({12.0});  // two waypoints, one ground height
  // Copied before the optional values are set below, so the second line shows neither speed,
  // heading nor point type. It also makes the waypoints outnumber the ground heights, and the line
  // for index 1 must not read past the shorter list.
  r.waypoints.push_back(r.waypoints[0]);
  r.waypoints[0].speed = 5;
  r.waypoints[0].heading = 90;
  r.waypoints[0].point_type = "撮影";
  // The stored y, the northing, is printed as X. The elevation is 10 + 50 = 60, and 60 - 12 gives
  // the height of 48.
  EXPECT_EQ(waypoint_line(r, 0),
            "1 WP1  X -100000.00  Y 20000.00  標高 60.00  地上高 48.0m  5.0m/s  向き 90°  撮影");
  EXPECT_EQ(waypoint_line(r, 1), "2 WP1  X -100000.00  Y 20000.00  標高 60.00") << "no ground height entry";
}

TEST(FlightRoutePanel, EditsTakeOnlyFiniteElevations) {
  AppState app;
  app.work.flight_routes = {route_over({12.0})};
  edit_flight_route(app, {0, "新しい名前", Rgb{1, 2, 3}, false, 21.5});
  // The reference stays good through the later edits because they change the route in place and do
  // not resize the list.
  const FlightRoute& r = app.work.flight_routes[0];
  EXPECT_EQ(r.name, "新しい名前");
  EXPECT_EQ(r.colour, (Rgb{1, 2, 3}));
  EXPECT_FALSE(r.visible);
  EXPECT_EQ(r.take_off_elevation, 21.5);
  for (double bad : {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                     -std::numeric_limits<double>::infinity()}) {
    // Not a number and both infinities leave the earlier 21.5 standing.
    edit_flight_route(app, {0, "x", Rgb{}, true, bad});
    EXPECT_EQ(r.take_off_elevation, 21.5);
  }
  // An index past the list is ignored; no route is added for it.
  edit_flight_route(app, {3, "past the list", Rgb{}, true, 1});
  EXPECT_EQ(app.work.flight_routes.size(), 1u);
}

TEST(FlightRoutePanel, RequestsActOnTheRouteAndTheClickTools) {
  AppState app;
  app.work.flight_routes = {route_over({12.0}), route_over({14.0})};
  app.work.flight_routes[1].take_off_point = Vec3d{1, 2, 3};
  flight_route_request(app, RouteRequest::LowestElevation, 0);
  EXPECT_EQ(app.work.flight_routes[0].take_off_elevation, 10) << "no cloud: nothing changes";

  // Two other click tools are switched on first, so the checks can show that starting the take-off
  // pick ends both.
  app.tabs.of<MeasureTab>().measure_pick_mode = true;
  app.view.tools.line_draw_mode = true;
  flight_route_request(app, RouteRequest::PickTakeOff, 1);
  EXPECT_EQ(app.view.tools.take_off_pick, 1u);
  EXPECT_FALSE(app.tabs.of<MeasureTab>().measure_pick_mode);
  EXPECT_FALSE(app.view.tools.line_draw_mode);

  // The only ground height is 14, which becomes the elevation. The estimate also clears the picked
  // take-off point, since the elevation no longer comes from it.
  flight_route_request(app, RouteRequest::Estimate, 1);
  EXPECT_EQ(app.work.flight_routes[1].take_off_elevation, 14);
  EXPECT_FALSE(app.work.flight_routes[1].take_off_point.has_value());

  PointCloud cloud;
  // The lowest elevation is read from the cloud's bounds, so this cloud needs no points.
  cloud.bounds_min = {0, 0, -3.5};
  app.work.cloud = std::move(cloud);
  flight_route_request(app, RouteRequest::LowestElevation, 0);
  EXPECT_EQ(app.work.flight_routes[0].take_off_elevation, -3.5);

  // The pick started above was for route 1, the one being deleted. Left set, its index would point
  // past the shortened list.
  flight_route_request(app, RouteRequest::Delete, 1);
  EXPECT_EQ(app.work.flight_routes.size(), 1u);
  EXPECT_FALSE(app.view.tools.take_off_pick.has_value()) << "deleting cancels the pick";

  // One waypoint and no path: a box of no size, the distance from the least diagonal.
  app.view.view_size = {800, 600};
  flight_route_request(app, RouteRequest::BringIntoView, 0);
  // At 800 by 600 the horizontal angle is about 57.8 degrees, so the vertical 45 is the smaller
  // and decides.
  const double half = std::atan(800.0 / 600.0 * std::tan(22.5 * std::numbers::pi / 180));
  const double fov = std::min(2 * half, 45 * std::numbers::pi / 180);
  // Half of a 0.005 diagonal over the sine of 22.5 degrees, with 5 % to spare: about 0.00686.
  EXPECT_NEAR(app.view.camera.distance, 0.005 / (2 * std::sin(fov / 2)) * 1.05, 1e-9);
  EXPECT_EQ(app.view.camera.ortho, 0);
}

}  // namespace
}  // namespace zelphar
