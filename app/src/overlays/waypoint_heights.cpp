/*
 * Finds the lowest cloud point near each waypoint with a hash grid built over the waypoints, so
 * that the cloud is read in a single pass. grid_of files the waypoints by their position relative
 * to the origin, and waypoint_ground_heights looks up the 3 by 3 cells around a point. The pass
 * tracks the lowest point of the ground class and of the whole cloud, and one of the two sets is
 * chosen for the whole route at the end.
 */
#include "overlays/waypoint_heights.h"

#include <cmath>
#include <cstdint>
#include <unordered_map>

namespace zelphar {

namespace {

constexpr double kCellLimit = 1e15;  // beyond this a cell number would not fit 64 bits safely

struct PlanXY {
  double x = 0, y = 0;
};

// A cell is as wide as the search radius, so a waypoint in reach of a point lies in the point's
// cell or a neighbour. floor keeps the cells even across zero: -0.5 falls in cell -1 and 0.5 in
// cell 0, where truncation would put both in 0. The negated comparison also turns NaN away.
std::optional<int64_t> cell_of(double v) {
  const double q = std::floor(v / kWaypointGroundRadius);
  if (!(std::abs(q) < kCellLimit)) return std::nullopt;
  return static_cast<int64_t>(q);
}

// Two cells may share a key; the distance test keeps the answer exact all the same.
uint64_t cell_key(int64_t cx, int64_t cy) {
  return (static_cast<uint64_t>(cx) * 0x9E3779B97F4A7C15ULL) ^ static_cast<uint64_t>(cy);
}

struct WaypointGrid {
  // Relative to the origin, like the cloud's positions. A waypoint outside the bounds stays at 0,
  // 0, but it is in no cell, so that value is not used.
  std::vector<PlanXY> local;  // per waypoint
  std::unordered_map<uint64_t, std::vector<uint32_t>> cells;
};

// Compares world coordinates, so it must run before the origin is subtracted. A NaN coordinate
// fails the test.
bool within_widened_bounds(const PointCloud& cloud, double wx, double wy) {
  const double r = kWaypointGroundRadius;
  return wx >= cloud.bounds_min.x - r && wx <= cloud.bounds_max.x + r && wy >= cloud.bounds_min.y - r &&
         wy <= cloud.bounds_max.y + r;
}

WaypointGrid grid_of(const PointCloud& cloud, const Vec3d& origin, bool exchange_axes,
                     std::span<const Waypoint> waypoints) {
  WaypointGrid grid;
  grid.local.resize(waypoints.size());
  for (uint32_t i = 0; i < waypoints.size(); ++i) {
    const double wx = exchange_axes ? waypoints[i].y : waypoints[i].x;
    const double wy = exchange_axes ? waypoints[i].x : waypoints[i].y;
    if (!within_widened_bounds(cloud, wx, wy)) continue;
    // With an origin x of 1000, a waypoint at 1007 becomes 7 and falls in cell 2.
    grid.local[i] = {wx - origin.x, wy - origin.y};
    const std::optional<int64_t> cx = cell_of(grid.local[i].x), cy = cell_of(grid.local[i].y);
    if (cx && cy) grid.cells[cell_key(*cx, *cy)].push_back(i);
  }
  return grid;
}

void lower_to(std::optional<double>& h, double z) {
  if (!h || z < *h) h = z;
}

}  // namespace

WaypointGround waypoint_ground_heights(const PointCloud& cloud, const Vec3d& origin, bool exchange_axes,
                                       std::span<const Waypoint> waypoints) {
  WaypointGround out;
  out.heights.assign(waypoints.size(), std::nullopt);
  const WaypointGrid grid = grid_of(cloud, origin, exchange_axes, waypoints);
  if (grid.cells.empty()) return out;

  // One pass keeps both answers; which one holds is known only at the end.
  std::vector<std::optional<double>> lowest_any(waypoints.size()), lowest_ground(waypoints.size());
  bool any_ground = false;
  const double r2 = kWaypointGroundRadius * kWaypointGroundRadius;
  // The two arrays are read side by side, so the shorter one sets the count.
  const size_t n = std::min(cloud.positions.size(), cloud.classes.size());
  for (size_t p = 0; p < n; ++p) {
    const bool ground = cloud.classes[p] == kGroundClass;
    // Noted before the distance and finiteness tests: one ground point anywhere in the cloud
    // switches the whole route to ground points. A waypoint with none in reach then gets no
    // height, even if other points are near.
    any_ground = any_ground || ground;
    const Vec3f& pt = cloud.positions[p];
    const double x = pt.x, y = pt.y;
    const std::optional<int64_t> cx = cell_of(x), cy = cell_of(y);
    if (!cx || !cy || !std::isfinite(pt.z)) continue;
    for (int64_t dy = -1; dy <= 1; ++dy) {
      for (int64_t dx = -1; dx <= 1; ++dx) {
        const auto it = grid.cells.find(cell_key(*cx + dx, *cy + dy));
        if (it == grid.cells.end()) continue;
        for (uint32_t w : it->second) {
          const double ex = grid.local[w].x - x, ey = grid.local[w].y - y;
          // Compares squares to spare the root. A point exactly 3 m away gives 9 against 9 and
          // still counts.
          if (ex * ex + ey * ey > r2) continue;
          // Widened before the origin is added, so the world height does not get rounded to float.
          const double z = static_cast<double>(pt.z) + origin.z;
          lower_to(lowest_any[w], z);
          if (ground) lower_to(lowest_ground[w], z);
        }
      }
    }
  }
  out.from_ground_class = any_ground;
  out.heights = any_ground ? std::move(lowest_ground) : std::move(lowest_any);
  return out;
}

std::string waypoint_ground_source_text(const WaypointGround& ground) {
  return ground.from_ground_class
             ? "地上高は、地面（分類2）の点から求めました"
             : "地面（分類2）の点がないため、地上高は、すべての点のうち低い点から求めました";
}

std::string place_route_on_ground(FlightRoute& route, const PointCloud& cloud) {
  WaypointGround ground = waypoint_ground_heights(cloud, cloud.origin, route.survey_axes, route.waypoints);
  route.ground_heights = std::move(ground.heights);
  return waypoint_ground_source_text(ground);
}

}  // namespace zelphar
