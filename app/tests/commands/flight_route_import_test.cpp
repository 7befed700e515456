// A KML flight route laid over the open cloud.

#include "commands/flight_route_import.h"

#include <gtest/gtest.h>

#include <fstream>

#include "state/app_state.h"
#include "support/app_fixture.h"
#include "zelphar/plane_zone.h"
#include "zelphar/text_format.h"

namespace zelphar {
namespace {

// A cloud of 10 x 10 points one metre apart whose world x is `east`, y `north`.
PointCloud cloud_at(double east, double north) {
  PointCloud c;
  c.origin = {east, north, 30};
  for (int i = 0; i < 100; ++i) {
    // Positions are relative to the origin. The heights cycle through 0, 1 and 2, so world
    // elevations run from 30 to 32 and match the bounds set below.
    c.positions.push_back(
        {static_cast<float>(i % 10), static_cast<float>(i / 10), static_cast<float>(i % 3)});
    c.classes.push_back(2);
  }
  c.bounds_min = {east, north, 30};
  c.bounds_max = {east + 9, north + 9, 32};
  return c;
}

class FlightRouteImport : public zelphar_test::HomeTest {
 protected:
  // Two waypoints `north` metres north of the cloud's corner (zone 9), as a KML file.
  std::string kml(const std::string& name, double north, const std::string& mode) {
    // The altitude mode sits in a placemark of its own that has no point, so it must not count as
    // a waypoint.
    std::string text = "<kml><Document><Placemark><altitudeMode>" + mode + "</altitudeMode></Placemark>";
    for (int i = 0; i < 2; ++i) {
      // Waypoint i lies i metres further north and 2 + i metres east of the corner. Nine decimals
      // of a degree are about 0.1 mm on the ground, well inside the 1e-3 tolerance used below.
      const std::optional<LonLat> ll = plane_to_latlon(9, kNorth + north + i, kEast + 2 + i);
      text += "<Placemark><Point><coordinates>" + fixed(ll->lon, 9) + "," + fixed(ll->lat, 9) +
              ",50</coordinates></Point></Placemark>";
    }
    const std::string path = home.file(name);
    // The unnamed stream closes at the end of the statement, so the file is complete when its path
    // is returned.
    std::ofstream(path) << text << "</Document></kml>";
    return path;
  }
  static constexpr double kNorth = -100'000, kEast = 20'000;
  AppState app;
};

TEST_F(FlightRouteImport, FindsTheZoneConvertsAndWaitsForTheTakeOff) {
  app.work.cloud = cloud_at(kEast, kNorth);
  app.view.x_is_east = true;
  // Zero means no zone is chosen, which makes the import look for the one that fits the cloud.
  app.session.plane_zone = 0;
  import_flight_route(app, kml("survey.route.kml", 2, "relativeToGround"));
  ASSERT_EQ(app.work.flight_routes.size(), 1u);
  const FlightRoute& r = app.work.flight_routes[0];
  // Only the last extension is taken off, so the inner dot of survey.route.kml stays.
  EXPECT_EQ(r.name, "survey.route");
  EXPECT_EQ(r.colour, kRoutePalette[0]);
  EXPECT_TRUE(r.heights_above_take_off);
  EXPECT_FALSE(r.survey_axes);
  EXPECT_EQ(r.take_off_elevation, 30);
  ASSERT_EQ(r.waypoints.size(), 2u);
  EXPECT_NEAR(r.waypoints[0].x, kEast + 2, 1e-3);
  ASSERT_TRUE(r.ground_heights[0]);
  // The waypoint is at local (2, 2), where the point itself has height 1. Its neighbour at (1, 2)
  // is number 21, and 21 % 3 = 0 gives 30.
  EXPECT_EQ(*r.ground_heights[0], 30);  // the lowest point within 3 m
  // The pick waits for route 0, the one just added.
  EXPECT_EQ(app.view.tools.take_off_pick, 0u);
  EXPECT_TRUE(app.overlays.flight_route_window);
  const std::string& m = *app.messages.pending_message;
  EXPECT_TRUE(
      m.starts_with("飛行ルートを読み込みました: survey.route\nウェイポイント 2 点 / 平面直角 第9系 "
                    "（点群の場所に合う系を自動で選びました）\n高さの基準: 離陸地点からの高さです。"))
      << m;

  // The zone already chosen and a cloud stored north first; sea-level heights.
  app.work.cloud = cloud_at(kNorth, kEast);
  // The cloud above was built with its arguments swapped, so its x now holds the north coordinate.
  app.view.x_is_east = false;
  app.session.plane_zone = 9;
  // Adding a second route may move the list's elements, so r from above must not be used after
  // this call.
  import_flight_route(app, kml("b.kml", 2, "absolute"));
  ASSERT_EQ(app.work.flight_routes.size(), 2u);
  EXPECT_TRUE(app.work.flight_routes[1].survey_axes);
  EXPECT_FALSE(app.work.flight_routes[1].heights_above_take_off);
  // A ground height can be found only if the route was turned to the cloud's axis order.
  EXPECT_TRUE(app.work.flight_routes[1].ground_heights[0]);
  // With the zone chosen beforehand, the text leaves out the note about automatic choice and
  // reports the axis order instead.
  EXPECT_EQ(*app.messages.pending_message,
            "飛行ルートを読み込みました: b\nウェイポイント 2 点 / 平面直角 第9系 "
            "。点群のファイルは「X=北、Y=東」の並びでし"
            "た\n高さの基準: 海抜");
}

TEST_F(FlightRouteImport, FarAwayMissingAndUnreadableRoutesChangeNothing) {
  // 31,000 m north of the corner, while the cloud is only 9 m across.
  const std::string distant = kml("far.kml", 31'000, "absolute");
  import_flight_route(app, distant);
  // With no cloud open there is nothing to place the route against, so the import stops with this
  // text.
  EXPECT_EQ(*app.messages.pending_message, kRouteNeedsCloudText);

  app.work.cloud = cloud_at(kEast, kNorth);
  app.view.x_is_east = true;
  app.session.plane_zone = 9;
  import_flight_route(app, distant);
  EXPECT_TRUE(app.work.flight_routes.empty());
  EXPECT_EQ(*app.messages.pending_message,
            "KMLの場所が、点群の場所から離れています（選んでいる系では、点群の中心から約31 km "
            "離れています）。別の地域のKMLか、座標系が違う可能性があります");

  // This file was never written. Only the start of the message is compared, as the reason follows
  // it.
  import_flight_route(app, home.file("none.kml"));
  EXPECT_TRUE(app.messages.pending_message->starts_with("KMLを読み込めませんでした: "))
      << *app.messages.pending_message;
  EXPECT_TRUE(app.work.flight_routes.empty());
  // A name that is only a leading dot and letters has no extension to remove. A path without a
  // file name falls back to the default name.
  EXPECT_EQ(route_name_of("/a/.kml"), ".kml");
  EXPECT_EQ(route_name_of("/a/"), "飛行ルート");
}

}  // namespace
}  // namespace zelphar
