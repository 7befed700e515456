/*
 * Carries out what the flight-route panel asks of a route in the work: edited fields, deletion, a
 * take-off elevation from one of several sources, and framing it in the view. Routes are addressed
 * by index, and an index past the end is ignored. Picking the take-off point only arms a click
 * here, after end_click_tools has switched off the tools that would compete for it.
 */
#include "commands/flight_route_commands.h"

#include <cmath>
#include <numeric>
#include <vector>

#include "commands/drawing_tools.h"
#include "commands/tin_commands.h"
#include "commands/view_commands.h"
#include "overlays/route_lists.h"
#include "state/app_state.h"
#include "zelphar/camera.h"

namespace zelphar {
namespace {

bool finite(const Vec3d& p) {
  return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z);
}

void bring_into_view(AppState& app, const FlightRoute& route) {
  const std::vector<Vec3d> points = collect_route_points(view_origin_of(app), route);
  if (points.empty()) return;
  Vec3d lo = points[0], hi = points[0];
  for (const Vec3d& p : points) {
    lo = {std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z)};
    hi = {std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z)};
  }
  // A NaN in the first point stays in lo and hi, because comparisons with it are false; a NaN in a
  // later point drops out. An infinity from any point survives. In either case the camera stays
  // put.
  if (!finite(lo) || !finite(hi)) return;
  fit_camera_to_box(app.view.camera, lo, hi, app.view.view_size[0], app.view.view_size[1]);
}

}  // namespace

void end_click_tools(AppState& app) {
  app.tabs.of<TinTab>().tool = TinTool::None;
  rebuild_tin_edges(app);
  set_line_tool(app, LineTool::None);
  // Needed as well as the line above, since set_line_tool with None does not end line drawing.
  set_line_drawing(app, false);
  stop_measuring(app);
}

void edit_flight_route(AppState& app, const EditFlightRoute& e) {
  if (e.index >= app.work.flight_routes.size()) return;
  FlightRoute& r = app.work.flight_routes[e.index];
  r.name = e.name;
  r.colour = e.colour;
  r.visible = e.visible;
  // A typed "nan" or "inf" would reach every height of the route and the work file.
  if (std::isfinite(e.take_off_elevation)) r.take_off_elevation = e.take_off_elevation;
}

std::optional<double> estimated_take_off_elevation(const FlightRoute& r) {
  if (!r.altitude) return std::nullopt;
  // Each value is one waypoint's guess at the take-off elevation. Ground at 52, route altitude 80
  // and waypoint height 100 give 52 + 80 - 100 = 32; with a second guess of 34 the estimate is 33.
  const std::vector<double> c = waypoint_clearances(r.waypoints, r.ground_heights, *r.altitude);
  // An empty list would divide zero by zero below.
  if (c.empty()) return std::nullopt;
  return std::accumulate(c.begin(), c.end(), 0.0) / static_cast<double>(c.size());
}

void flight_route_request(AppState& app, RouteRequest request, size_t index) {
  std::vector<FlightRoute>& routes = app.work.flight_routes;
  if (index >= routes.size()) return;
  FlightRoute& r = routes[index];
  switch (request) {
    case RouteRequest::Delete:
      // `r` refers into this vector and must not be used after the erase.
      routes.erase(routes.begin() + static_cast<std::ptrdiff_t>(index));
      // The waiting pick holds an index, and the routes behind the erased one have moved down by
      // one, so it could now mean another route.
      app.view.tools.take_off_pick.reset();
      break;
    case RouteRequest::LowestElevation:
      if (app.work.cloud) r.take_off_elevation = app.work.cloud->bounds_min.z;
      break;
    case RouteRequest::PickTakeOff:
      end_click_tools(app);
      app.view.tools.take_off_pick = index;
      app.messages.tool_message = "離陸した場所を点群でクリックしてください（Escでやめる）";
      break;
    case RouteRequest::Estimate:
      if (const std::optional<double> e = estimated_take_off_elevation(r)) {
        r.take_off_elevation = *e;
        // The elevation no longer comes from a clicked point, so that point is dropped.
        r.take_off_point.reset();
      }
      break;
    case RouteRequest::BringIntoView:
      bring_into_view(app, r);
      break;
  }
}

}  // namespace zelphar
