#pragma once
// The ground height under each waypoint of a flight route: the lowest point within 3 m in
// plan. Ground points (class 2) are used when the cloud has any, so that a low noise
// point does not pass for the ground; otherwise every point is.

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "zelphar/overlay_records.h"
#include "zelphar/point_cloud.h"

namespace zelphar {

inline constexpr double kWaypointGroundRadius = 3.0;
inline constexpr uint8_t kGroundClass = 2;

struct WaypointGround {
  std::vector<std::optional<double>> heights;  // world elevation per waypoint, in input order
  bool from_ground_class = false;              // the cloud had class-2 points and only they were used
};

// `exchange_axes`: the waypoints' first plane coordinate is the cloud's y (the route's
// survey_axes flag). Waypoints more than 3 m outside the cloud's header bounds get none.
WaypointGround waypoint_ground_heights(const PointCloud& cloud, const Vec3d& origin, bool exchange_axes,
                                       std::span<const Waypoint> waypoints);

// Which points the heights came from, for the route's report.
std::string waypoint_ground_source_text(const WaypointGround& ground);

// Fills the route's ground heights from the cloud (its waypoints read in the route's own
// axis order); returns the line the route's import report adds.
std::string place_route_on_ground(FlightRoute& route, const PointCloud& cloud);

}  // namespace zelphar
