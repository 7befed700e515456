#pragma once
// The texts of the flight-route window 飛行ルート（KML）: the heights of the waypoints
// above the cloud's ground, their summary, and the line of each waypoint.

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "zelphar/overlay_records.h"

namespace zelphar {

struct AppState;

inline constexpr float kFlightRouteWindowWidth = 280;
inline constexpr float kFlightRouteContentWidth = 300;
inline constexpr const char* kNoGroundUnderRouteText =
    "点群の上を飛ぶウェイポイントが無いので、地上高は出せません";
inline constexpr const char* kEstimateTakeOffLabel =
    "地上高が航路の高度になるよう、離陸地点の標高を合わせる（推定）";

// Height above the ground of waypoint i: z (plus the take-off elevation when the heights
// count from it) minus the ground; none without a ground height there.
std::optional<double> waypoint_height(const FlightRoute& route, size_t i);
// Those of every waypoint that has one, in waypoint order.
std::vector<double> route_heights(const FlightRoute& route);
// "点群の上のウェイポイント {} 点の地上高: 平均 …" with the route altitude when known; none
// without heights.
std::optional<std::string> route_height_summary(const FlightRoute& route);
// The estimate button is offered for heights from the take-off point, a route altitude
// and at least one height.
bool take_off_estimate_offered(const FlightRoute& route);
// "{n} {name}  X {northing}  Y {easting}  標高 {e}" and the optional parts.
std::string waypoint_line(const FlightRoute& route, size_t i);

// The window shows while its flag is set and a route exists.
bool flight_route_window_shown(const AppState& app);

}  // namespace zelphar
