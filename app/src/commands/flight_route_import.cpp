/*
 * Reads a KML route, finds the plane zone in which its mean position lies near the cloud's centre,
 * converts waypoints and path to that zone and adds the result to the work's routes. The zone
 * search comes first because each later step depends on its zone and axis order. Failures to read
 * or to place the route end in a message and leave the work unchanged. After a successful import
 * the route window opens and the new route waits for a take-off click.
 */
#include "commands/flight_route_import.h"

#include <cmath>
#include <filesystem>
#include <vector>

#include "commands/file_choice.h"
#include "commands/flight_route_commands.h"
#include "shell/messages.h"
#include "state/app_state.h"
#include "zelphar/route_placement.h"
#include "zelphar/text_format.h"
#include "zelphar/utf8.h"

namespace zelphar {
namespace {

// The session's zone leads the list and comes up again at its own number: 9 gives 9, 1, 2, 3 and
// so on. Zero means none is chosen, and the list then starts at 1.
std::vector<PlaneZone> candidate_zones(PlaneZone last) {
  std::vector<PlaneZone> zones;
  if (last != 0) zones.push_back(last);
  for (PlaneZone z = 1; z <= kZoneCount; ++z) zones.push_back(z);
  return zones;
}

std::string far_away_text(const std::vector<PlaneZone>& zones, LonLat mean, PlanPoint centre) {
  std::string text = "KMLの場所が、点群の場所から離れています";
  // The front of the list is the session's zone, or zone 1 when none is chosen. The distance is in
  // metres, so 12000 is shown as 12 km.
  if (const std::optional<double> d = kml_zone_distance(zones.front(), mean, centre))
    text += "（選んでいる系では、点群の中心から約" + fixed(*d / 1000.0, 0) + " km 離れています）";
  return text + "。別の地域のKMLか、座標系が違う可能性があります";
}

std::string imported_text(const FlightRoute& route, const RouteZoneMatch& match, PlaneZone last,
                          size_t waypoints) {
  std::string text = format_text("飛行ルートを読み込みました: {}\nウェイポイント {} 点 / 平面直角 第{}系 ",
                                 route.name, waypoints, match.zone);
  // Told only when the zone found differs from the session's, as the user did not pick it.
  if (match.zone != last) text += "（点群の場所に合う系を自動で選びました）";
  if (match.survey_axes) text += "。点群のファイルは「X=北、Y=東」の並びでした";
  text += "\n高さの基準: ";
  text +=
      route.heights_above_take_off
          ? "離陸地点からの高さです。\n続けて、点群の「離陸した場所」をクリックしてください（その点の標高を、"
            "離陸地点の標高にします。Escでやめる。仮の値は、点群のいちばん低い標高です）"
          : "海抜";
  return text;
}

}  // namespace

std::string route_name_of(const std::string& path) {
  const std::string name = path_utf8(utf8_path(path).filename());
  if (name.empty()) return "飛行ルート";
  const size_t dot = name.find_last_of('.');
  // Only the last extension goes: "a.b.kml" becomes "a.b". A name whose only dot comes first, such
  // as ".kml", is kept whole rather than cut to nothing.
  return dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
}

void choose_flight_route(AppState& app, UpdateServices& s) {
  FileRequest request;
  request.title = "飛行ルート (KML)";
  request.filters = {{"飛行ルート (KML)", {"*.kml", "*.KML"}}};
  if (const auto path = choose_path(app, s, request)) import_flight_route(app, *path);
}

void import_flight_route(AppState& app, const std::string& path) {
  WorkState& w = app.work;
  if (!w.cloud) {
    show_message(app, kRouteNeedsCloudText);
    return;
  }
  Result<KmlRoute> read = read_flight_route_kml(utf8_path(path));
  if (!read) {
    show_message(app, "KMLを読み込めませんでした: " + error_text(read));
    return;
  }
  const KmlRoute& kml = *read;
  const std::optional<LonLat> mean = kml_mean_position(kml);
  if (!mean) return;
  const PointCloud& cloud = *w.cloud;
  // The middle of the cloud's bounds in plan, not the mean of its points, so uneven point density
  // does not shift it.
  const PlanPoint centre{(cloud.bounds_min.x + cloud.bounds_max.x) / 2,
                         (cloud.bounds_min.y + cloud.bounds_max.y) / 2};
  const PlaneZone last = app.session.plane_zone;
  const std::vector<PlaneZone> zones = candidate_zones(last);
  const std::optional<RouteZoneMatch> match = kml_zone_search(zones, *mean, centre);
  if (!match) {
    show_message(app, far_away_text(zones, *mean, centre));
    return;
  }
  FlightRoute route;
  route.name = route_name_of(path);
  // The colours repeat after four routes: the fifth has index 4 % 4 = 0 and gets the first colour
  // again.
  route.colour = kRoutePalette[w.flight_routes.size() % kRoutePalette.size()];
  // Any mode other than "absolute" counts as heights from the take-off point, a missing one
  // included.
  route.heights_above_take_off = kml.altitude_mode != "absolute";
  route.survey_axes = match->survey_axes;
  route.take_off_elevation = cloud.bounds_min.z;  // provisional until the take-off click
  route.altitude = kml.altitude;
  route.waypoints = kml_waypoints_to_plane(kml.waypoints, match->zone, kml.altitude_mode);
  route.path = kml_path_to_plane(kml.path, match->zone, kml.altitude_mode);
  // Must follow the conversion of the waypoints, whose plane positions it searches under. The axis
  // order is passed along so that cloud and route are compared the same way round.
  route.ground_heights =
      waypoint_ground_heights(cloud.positions, cloud.origin, match->survey_axes, route.waypoints);
  // Built before the route is moved into the list, since it reads the name and the waypoint count.
  const std::string message = imported_text(route, *match, last, route.waypoints.size());
  w.flight_routes.push_back(std::move(route));
  app.view.tools.take_off_pick = w.flight_routes.size() - 1;
  app.overlays.flight_route_window = true;
  end_click_tools(app);
  show_message(app, message);
}

}  // namespace zelphar
