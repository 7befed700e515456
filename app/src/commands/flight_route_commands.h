#pragma once
// What the flight-route panel does to a route: its header and take-off elevation edited
// in place, and the requests of its buttons (delete, the cloud's lowest elevation, the
// take-off click, the estimate from the route altitude, bringing it into view).

#include <cstddef>

#include "commands/command.h"

namespace zelphar {

struct AppState;

// Every other click tool ends: the TIN editing tool, line drawing, editing and cutting,
// and measuring (an import and the take-off click take the next click on the cloud).
void end_click_tools(AppState& app);

// The fields as the panel shows them; a take-off elevation that is not finite is refused
// and the route keeps its own.
void edit_flight_route(AppState& app, const EditFlightRoute& edit);
void flight_route_request(AppState& app, RouteRequest request, size_t index);

// The mean of ground + route altitude - waypoint height over the waypoints with a ground
// height; none without an altitude or such a waypoint.
std::optional<double> estimated_take_off_elevation(const FlightRoute& route);

}  // namespace zelphar
