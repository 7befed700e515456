/*
 * Turns a flight route into the numbers and text lines its window shows. waypoint_height is the
 * base: route_heights collects its results, and the summary and the estimate button's condition
 * both build on that list. Waypoints without a ground height drop out of the statistics but still
 * get their own line.
 */
#include "dialogs/flight_route_window_logic.h"

#include <algorithm>
#include <numeric>

#include "state/app_state.h"
#include "zelphar/text_format.h"

namespace zelphar {

std::optional<double> waypoint_height(const FlightRoute& r, size_t i) {
  // ground_heights may be shorter than waypoints; a missing entry counts as no ground.
  if (i >= r.waypoints.size() || i >= r.ground_heights.size() || !r.ground_heights[i]) return std::nullopt;
  // With z 50, take-off elevation 120 and ground 130, the height is 40.
  const double z = r.waypoints[i].z + (r.heights_above_take_off ? r.take_off_elevation : 0.0);
  return z - *r.ground_heights[i];
}

std::vector<double> route_heights(const FlightRoute& r) {
  std::vector<double> out;
  for (size_t i = 0; i < r.waypoints.size(); ++i)
    if (const std::optional<double> h = waypoint_height(r, i)) out.push_back(*h);
  return out;
}

std::optional<std::string> route_height_summary(const FlightRoute& r) {
  const std::vector<double> h = route_heights(r);
  // Also keeps the mean from dividing by zero and lo and hi from pointing past the end.
  if (h.empty()) return std::nullopt;
  const double mean = std::accumulate(h.begin(), h.end(), 0.0) / static_cast<double>(h.size());
  const auto [lo, hi] = std::minmax_element(h.begin(), h.end());
  const std::string altitude = r.altitude ? format_text(" / 航路の高度 {} m", fixed(*r.altitude, 0)) : "";
  return format_text("点群の上のウェイポイント {} 点の地上高: 平均 {} m（{}〜{} m）{}", h.size(),
                     fixed(mean, 1), fixed(*lo, 1), fixed(*hi, 1), altitude);
}

bool take_off_estimate_offered(const FlightRoute& r) {
  return r.heights_above_take_off && r.altitude && !route_heights(r).empty();
}

std::string waypoint_line(const FlightRoute& r, size_t i) {
  const Waypoint& w = r.waypoints.at(i);
  const double e = w.z + (r.heights_above_take_off ? r.take_off_elevation : 0.0);
  const std::optional<double> h = waypoint_height(r, i);
  const std::string height = h ? format_text("  地上高 {}m", fixed(*h, 1)) : "";
  const std::string speed = w.speed ? format_text("  {}m/s", fixed(*w.speed, 1)) : "";
  const std::string heading = w.heading ? format_text("  向き {}°", fixed(*w.heading, 0)) : "";
  const std::string type = w.point_type.empty() ? "" : "  " + w.point_type;
  // X is printed from w.y and Y from w.x, since X is the northing here. Numbering starts at 1.
  return format_text("{} {}  X {}  Y {}  標高 {}{}{}{}{}", i + 1, w.name, fixed(w.y, 2), fixed(w.x, 2),
                     fixed(e, 2), height, speed, heading, type);
}

bool flight_route_window_shown(const AppState& app) {
  return app.overlays.flight_route_window && !app.work.flight_routes.empty();
}

}  // namespace zelphar
