#pragma once
// Flight-route coordinates: KML longitude and latitude into the plane zone, route points
// into view coordinates, heights above the ground under the waypoints and the zone search
// of an import.

#include <optional>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "view/view_coords.h"
#include "zelphar/overlay_records.h"
#include "zelphar/plane_zone.h"

namespace zelphar {

// The KML altitude mode whose heights are dropped (compared whole, case-sensitively).
inline constexpr std::string_view kClampToGround = "clampToGround";
// A zone and axis order fit an import when the route lies this close to the cloud.
inline constexpr double kRouteZoneReach = 30'000;

// x and y exchanged when the route says so, the origin off; z raised by the take-off
// elevation when the heights are relative to it.
Vec3d route_to_view(const ViewOrigin& o, const FlightRoute& route, const Vec3d& p);

// (longitude, latitude, altitude) to (east, north, altitude); triples that do not convert
// are left out.
std::vector<Vec3d> kml_coords_to_plane(std::span<const Vec3d> lon_lat_alt, PlaneZone zone,
                                       std::string_view altitude_mode);
std::vector<Waypoint> collect_kml_routes(std::span<const Waypoint> read, PlaneZone zone,
                                         std::string_view altitude_mode);
// Plan positions of every waypoint, then of every path point.
std::vector<PlanPoint> collect_kml_points(const FlightRoute& route);
std::vector<Vec3d> route_waypoints_in_view(const ViewOrigin& o, const FlightRoute& route);
// Waypoints then path points, in view coordinates.
std::vector<Vec3d> collect_route_points(const ViewOrigin& o, const FlightRoute& route);

// ground + route altitude - waypoint height, for each waypoint with a ground height.
std::vector<double> waypoint_clearances(std::span<const Waypoint> waypoints,
                                        std::span<const std::optional<double>> ground, double altitude);
// waypoint height + take-off elevation - ground, for each waypoint with a ground height.
std::vector<double> waypoint_heights_above_ground(std::span<const Waypoint> waypoints,
                                                  std::span<const std::optional<double>> ground,
                                                  double take_off_elevation);

template <class T>
std::vector<T> collect_selected_route_items(std::span<const std::optional<T>> entries) {
  std::vector<T> out;
  for (const std::optional<T>& e : entries)
    if (e) out.push_back(*e);
  return out;
}

// The first zone of the list, each tried in mathematical then survey order, that places
// the route within reach of the cloud's reference point; true in `.second` for survey order.
std::optional<std::pair<PlaneZone, bool>> find_route_zone(std::span<const PlaneZone> zones, double lon,
                                                          double lat, const PlanPoint& reference);

}  // namespace zelphar
