/*
 * Converts flight-route coordinates between KML degrees, plane east and north, and view
 * coordinates, and derives heights over ground from them. Plane results put east in x and north in
 * y. The KML conversions and the height lists leave out entries without a result, so their output
 * can be shorter than the input and must not be matched to it by index.
 */
#include "overlays/route_lists.h"

#include <cmath>

namespace zelphar {
namespace {

std::optional<Vec3d> kml_to_plane(const Vec3d& t, PlaneZone zone, std::string_view altitude_mode) {
  const std::optional<PlaneXY> p = latlon_to_plane(zone, t.x, t.y);
  if (!p) return std::nullopt;
  // The altitude of a clamped route is replaced by 0, whatever the triple holds.
  return Vec3d{p->y_east, p->x_north, altitude_mode == kClampToGround ? 0.0 : t.z};
}

}  // namespace

Vec3d route_to_view(const ViewOrigin& o, const FlightRoute& r, const Vec3d& p) {
  // The axes are exchanged before the origin is taken off, as the origin is in view order. With
  // survey axes, point (100, 200, 30), take-off elevation 50 and origin (150, 90, 10), the result
  // is (50, 10, 70).
  const double x = r.survey_axes ? p.y : p.x, y = r.survey_axes ? p.x : p.y;
  const double z = r.heights_above_take_off ? p.z + r.take_off_elevation : p.z;
  return {x - o.x, y - o.y, z - o.z};
}

std::vector<Vec3d> kml_coords_to_plane(std::span<const Vec3d> lla, PlaneZone zone,
                                       std::string_view altitude_mode) {
  std::vector<Vec3d> out;
  for (const Vec3d& t : lla)
    if (const std::optional<Vec3d> p = kml_to_plane(t, zone, altitude_mode)) out.push_back(*p);
  return out;
}

std::vector<Waypoint> collect_kml_routes(std::span<const Waypoint> read, PlaneZone zone,
                                         std::string_view altitude_mode) {
  std::vector<Waypoint> out;
  for (const Waypoint& w : read) {
    const std::optional<Vec3d> p = kml_to_plane({w.x, w.y, w.z}, zone, altitude_mode);
    if (!p) continue;
    // The whole waypoint is copied and only its position replaced, so its other fields survive the
    // conversion.
    Waypoint c = w;
    c.x = p->x;
    c.y = p->y;
    c.z = p->z;
    out.push_back(std::move(c));
  }
  return out;
}

// Takes x and y as stored, without the axis exchange that route_to_view applies.
std::vector<PlanPoint> collect_kml_points(const FlightRoute& r) {
  std::vector<PlanPoint> out;
  out.reserve(r.waypoints.size() + r.path.size());
  for (const Waypoint& w : r.waypoints) out.push_back({w.x, w.y});
  for (const Vec3d& p : r.path) out.push_back({p.x, p.y});
  return out;
}

std::vector<Vec3d> route_waypoints_in_view(const ViewOrigin& o, const FlightRoute& r) {
  std::vector<Vec3d> out;
  out.reserve(r.waypoints.size());
  for (const Waypoint& w : r.waypoints) out.push_back(route_to_view(o, r, {w.x, w.y, w.z}));
  return out;
}

std::vector<Vec3d> collect_route_points(const ViewOrigin& o, const FlightRoute& r) {
  // No waypoint is dropped here, so the first waypoints.size() entries are the waypoints and the
  // rest is the path.
  std::vector<Vec3d> out = route_waypoints_in_view(o, r);
  for (const Vec3d& p : r.path) out.push_back(route_to_view(o, r, p));
  return out;
}

std::vector<double> waypoint_clearances(std::span<const Waypoint> waypoints,
                                        std::span<const std::optional<double>> ground, double altitude) {
  std::vector<double> out;
  // The shorter list sets the range. Ground 100, altitude 80 and waypoint height 175 give 5; a
  // waypoint above ground plus altitude gives a negative value.
  for (size_t i = 0; i < std::min(waypoints.size(), ground.size()); ++i)
    if (ground[i]) out.push_back(*ground[i] + altitude - waypoints[i].z);
  return out;
}

std::vector<double> waypoint_heights_above_ground(std::span<const Waypoint> waypoints,
                                                  std::span<const std::optional<double>> ground,
                                                  double take_off_elevation) {
  std::vector<double> out;
  // Takes the waypoint height as relative to take-off: height 60, take-off at 120 and ground at
  // 130 give 50. A waypoint below the ground comes out negative.
  for (size_t i = 0; i < std::min(waypoints.size(), ground.size()); ++i)
    if (ground[i]) out.push_back(waypoints[i].z + take_off_elevation - *ground[i]);
  return out;
}

std::optional<std::pair<PlaneZone, bool>> find_route_zone(std::span<const PlaneZone> zones, double lon,
                                                          double lat, const PlanPoint& ref) {
  // The first fit wins even if a later zone or the other axis order lies nearer, so the order of
  // the list matters. A zone in which the position does not convert is passed over.
  for (PlaneZone zone : zones) {
    const std::optional<PlaneXY> p = latlon_to_plane(zone, lon, lat);
    if (!p) continue;
    if (std::hypot(p->y_east - ref.x, p->x_north - ref.y) < kRouteZoneReach) return std::pair{zone, false};
    // The same position with its axes exchanged, tried only after the plain order failed for this
    // zone.
    if (std::hypot(p->x_north - ref.x, p->y_east - ref.y) < kRouteZoneReach) return std::pair{zone, true};
  }
  return std::nullopt;
}

}  // namespace zelphar
