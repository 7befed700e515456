/*
 * Imports one route file after the cloud has loaded and prints figures that let a reader compare
 * the two: horizontal extents, ground heights at the waypoints and the route's altitude. It starts
 * only while the list of routes is empty, so a route that is already there keeps it from running,
 * and it then reports on the first route in the list. If the plan asks for it, the camera is
 * framed on the waypoints afterwards.
 */
#include "selftest/route_hook.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "commands/flight_route_import.h"
#include "overlays/route_lists.h"
#include "selftest/update_hooks.h"
#include "state/app_state.h"
#include "zelphar/camera.h"
#include "zelphar/text_format.h"

namespace zelphar {
namespace {

std::string point_text(const Vec3d& p) {
  return format_text("({}, {}, {})", shortest(p.x), shortest(p.y), shortest(p.z));
}

// 12.34 becomes 123.4, rounds to 123 and comes back as 12.3.
std::string tenth(double v) {
  return shortest(std::round(v * 10) / 10);
}

std::string optional_tenth(const std::optional<double>& v) {
  return v ? "Some(" + tenth(*v) + ")" : std::string("None");
}

// Starts inside out, with the minima at +infinity and the maxima at -infinity, so the first point
// added sets all four. min_e has to be declared first because the others are initialised from it.
struct Extent {
  double min_e = std::numeric_limits<double>::infinity(), max_e = -min_e, min_n = min_e, max_n = -min_e;
  void add(double east, double north) {
    min_e = std::min(min_e, east);
    max_e = std::max(max_e, east);
    min_n = std::min(min_n, north);
    max_n = std::max(max_n, north);
  }
};

// Needs a cloud and at least one route; run_route_hook checks both first.
void print_route(const AppState& app, const UpdateServices& s) {
  const FlightRoute& route = app.work.flight_routes.front();
  const PointCloud& cloud = *app.work.cloud;
  Extent kml, points;
  for (const Waypoint& w : route.waypoints) kml.add(w.x, w.y);
  // The file's X is the easting unless the cloud holds survey order (X north).
  const bool x_east = app.view.x_is_east;
  // With X north the axes swap: a corner at X 100, Y 20 is added as east 20, north 100, so the
  // printed ranges compare east with east.
  points.add(x_east ? cloud.bounds_min.x : cloud.bounds_min.y,
             x_east ? cloud.bounds_min.y : cloud.bounds_min.x);
  points.add(x_east ? cloud.bounds_max.x : cloud.bounds_max.y,
             x_east ? cloud.bounds_max.y : cloud.bounds_max.x);
  print_hook_line(
      s, format_text("KMLの範囲 東{}〜{} 北{}〜{} / 点群の範囲 東{}〜{} 北{}〜{} / 点群の標高 {}〜{}\n",
                     fixed(kml.min_e, 1), fixed(kml.max_e, 1), fixed(kml.min_n, 1), fixed(kml.max_n, 1),
                     fixed(points.min_e, 1), fixed(points.max_e, 1), fixed(points.min_n, 1),
                     fixed(points.max_n, 1), fixed(cloud.bounds_min.z, 1), fixed(cloud.bounds_max.z, 1)));
  size_t over = 0;
  std::string heights = "[";
  for (const std::optional<double>& h : route.ground_heights) {
    // A height that is present adds 1; an absent one adds 0 and is listed as None.
    over += h.has_value();
    if (heights.size() > 1) heights += ", ";
    heights += optional_tenth(h);
  }
  heights += "]";
  print_hook_line(
      s,
      format_text("点群の上のウェイポイント {} 点 / 地上高 {} / 航路の高度 {} / 離陸地点の標高（いま）{}\n",
                  over, heights, optional_tenth(route.altitude), fixed(route.take_off_elevation, 2)));
}

// The camera framed on the route's waypoints as they are drawn, in perspective.
void fit_view_to_route(AppState& app) {
  const std::vector<Vec3d> points =
      route_waypoints_in_view(view_origin_of(app), app.work.flight_routes.front());
  // Without waypoints there is no box to fit, and the camera stays as it was.
  if (points.empty()) return;
  Vec3d lo = points.front(), hi = points.front();
  for (const Vec3d& p : points) {
    lo = {std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z)};
    hi = {std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z)};
  }
  ViewState& view = app.view;
  fit_camera_to_box(view.camera, lo, hi, view.view_size[0], view.view_size[1]);
  view.camera.ortho = 0;
  view.fit_pending = false;  // a first fit to the cloud still to come would undo this one
}

}  // namespace

void run_route_hook(AppState& app, UpdateServices& s) {
  SelfTestState& t = app.selftest;
  if (!t.plan.kml_test || t.hooks.kml_done || !app.work.cloud || app.jobs.load) return;
  if (!app.work.flight_routes.empty()) return;
  // Set before the import, so a file that fails is not read again on the next call.
  t.hooks.kml_done = true;
  const PointCloud& cloud = *app.work.cloud;
  print_hook_line(
      s, format_text("点群の範囲（LAS座標 X,Y,Z）: {} 〜 {} / 選んでいる系 {}\n",
                     point_text(cloud.bounds_min), point_text(cloud.bounds_max), app.session.plane_zone));
  import_flight_route(app, *t.plan.kml_test);
  print_hook_line(s, "KML: " + app.messages.status_text + "\n");
  // The list can still be empty after a failed import, and print_route reads its first entry
  // unchecked.
  if (!app.work.flight_routes.empty()) {
    print_route(app, s);
    if (t.plan.kml_fit) fit_view_to_route(app);
  }
  app.messages.pending_message.reset();
}

}  // namespace zelphar
