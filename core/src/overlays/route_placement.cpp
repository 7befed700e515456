/*
 * Brings a route given in degrees into a plane zone and finds the ground under its waypoints in a
 * point cloud. The mean position of the route stands for all of it when zones are compared with
 * the cloud's centre, in either order of the axes. The conversions then give east in x and north
 * in y, the form in which waypoint_ground_heights expects its waypoints.
 */
#include "zelphar/route_placement.h"

#include <cmath>
#include <limits>
#include <unordered_map>

namespace zelphar {
namespace {

constexpr const char* kClampToGround = "clampToGround";

std::optional<PlaneXY> to_plane(PlaneZone zone, double lon, double lat) {
  return latlon_to_plane(zone, lon, lat);
}

// Rounding down keeps the bucket around zero as wide as the others: a fifth of a radius below zero
// gives -1, not 0. The value must be finite for the cast to be defined.
int64_t bucket_of(double v) {
  return static_cast<int64_t>(std::floor(v / kGroundSearchRadius));
}

// Without the mask the sign bits of a negative by would spill into the half that holds bx. With
// it, (1, -1) gives 0x00000001FFFFFFFF.
uint64_t bucket_key(int64_t bx, int64_t by) {
  return (static_cast<uint64_t>(bx) << 32) ^ (static_cast<uint64_t>(by) & 0xFFFFFFFFu);
}

}  // namespace

// Waypoints and path points weigh the same, so a long path dominates the mean. An empty route has
// no mean, which also avoids dividing by zero.
std::optional<LonLat> kml_mean_position(const KmlRoute& route) {
  double lon = 0, lat = 0;
  size_t n = 0;
  for (const Waypoint& w : route.waypoints) {
    lon += w.x;
    lat += w.y;
    ++n;
  }
  for (const Vec3d& p : route.path) {
    lon += p.x;
    lat += p.y;
    ++n;
  }
  if (n == 0) return std::nullopt;
  return LonLat{lon / static_cast<double>(n), lat / static_cast<double>(n)};
}

// The first candidate within the distance wins, not the nearest, so the order of candidates
// matters. Within a zone, x as east is tried before x as north, and the flag in the result is true
// for the latter.
std::optional<RouteZoneMatch> kml_zone_search(std::span<const PlaneZone> candidates, LonLat mean,
                                              PlanPoint centre) {
  for (const PlaneZone zone : candidates) {
    const std::optional<PlaneXY> p = to_plane(zone, mean.lon, mean.lat);
    if (!p) continue;
    if (std::hypot(p->y_east - centre.x, p->x_north - centre.y) < kRouteMatchDistance)
      return RouteZoneMatch{zone, false};
    if (std::hypot(p->x_north - centre.x, p->y_east - centre.y) < kRouteMatchDistance)
      return RouteZoneMatch{zone, true};
  }
  return std::nullopt;
}

// Gives the smaller distance of the two axis orders, without a limit and without telling which
// order it was.
std::optional<double> kml_zone_distance(PlaneZone zone, LonLat mean, PlanPoint centre) {
  const std::optional<PlaneXY> p = to_plane(zone, mean.lon, mean.lat);
  if (!p) return std::nullopt;
  return std::min(std::hypot(p->y_east - centre.x, p->x_north - centre.y),
                  std::hypot(p->x_north - centre.x, p->y_east - centre.y));
}

std::vector<Waypoint> kml_waypoints_to_plane(std::span<const Waypoint> waypoints, PlaneZone zone,
                                             const std::string& altitude_mode) {
  std::vector<Waypoint> out;
  out.reserve(waypoints.size());
  for (const Waypoint& w : waypoints) {
    const std::optional<PlaneXY> p = to_plane(zone, w.x, w.y);
    // Points that cannot be converted are left out, so the result may be shorter and its indexes
    // need not match the input.
    if (!p) continue;
    Waypoint plane = w;
    plane.x = p->y_east;
    plane.y = p->x_north;
    // In this mode KML ignores the height, so it is set to 0; other modes, an empty one included,
    // keep the value from the file.
    if (altitude_mode == kClampToGround) plane.z = 0;
    out.push_back(std::move(plane));
  }
  return out;
}

std::vector<Vec3d> kml_path_to_plane(std::span<const Vec3d> path, PlaneZone zone,
                                     const std::string& altitude_mode) {
  std::vector<Vec3d> out;
  out.reserve(path.size());
  for (const Vec3d& q : path) {
    const std::optional<PlaneXY> p = to_plane(zone, q.x, q.y);
    if (!p) continue;
    out.push_back({p->y_east, p->x_north, altitude_mode == kClampToGround ? 0.0 : q.z});
  }
  return out;
}

// Gives for each waypoint, at the same index, the lowest cloud point within the search radius in
// plan, or nothing if there is none.
std::vector<std::optional<double>> waypoint_ground_heights(std::span<const Vec3f> positions,
                                                           const Vec3d& origin, bool survey_axes,
                                                           std::span<const Waypoint> waypoints) {
  std::vector<std::optional<double>> ground(waypoints.size());
  if (waypoints.empty()) return ground;
  // Waypoints in the cloud's own plan axes, bucketed by the search radius, so each
  // point looks at the few waypoints of its neighbouring buckets only.
  std::vector<PlanPoint> at(waypoints.size());
  std::unordered_map<uint64_t, std::vector<uint32_t>> buckets;
  // The bounds start inside out, so if no waypoint is finite the test below rejects each cloud
  // point.
  double min_x = std::numeric_limits<double>::infinity(), min_y = min_x, max_x = -min_x, max_y = -min_x;
  for (size_t i = 0; i < waypoints.size(); ++i) {
    const Waypoint& w = waypoints[i];
    at[i] = survey_axes ? PlanPoint{w.y, w.x} : PlanPoint{w.x, w.y};
    if (!std::isfinite(at[i].x) || !std::isfinite(at[i].y)) continue;
    buckets[bucket_key(bucket_of(at[i].x), bucket_of(at[i].y))].push_back(static_cast<uint32_t>(i));
    min_x = std::min(min_x, at[i].x);
    max_x = std::max(max_x, at[i].x);
    min_y = std::min(min_y, at[i].y);
    max_y = std::max(max_y, at[i].y);
  }
  const double r2 = kGroundSearchRadius * kGroundSearchRadius;
  for (const Vec3f& p : positions) {
    // Added in double, so that small offsets keep their precision beside a large origin.
    const double x = origin.x + p.x, y = origin.y + p.y;
    // Skips points far from the route before any lookup. Written as a negated "inside", it also
    // drops NaN, which must not reach bucket_of.
    if (!(x >= min_x - kGroundSearchRadius && x <= max_x + kGroundSearchRadius &&
          y >= min_y - kGroundSearchRadius && y <= max_y + kGroundSearchRadius))
      continue;
    const double z = origin.z + p.z;
    const int64_t bx = bucket_of(x), by = bucket_of(y);
    // A bucket is as wide as the radius, so a waypoint in reach is at most one bucket away on each
    // axis: a point at 2.1 radii is in bucket 2 and reaches from 1.1 to 3.1, buckets 1 to 3.
    for (int64_t dx = -1; dx <= 1; ++dx) {
      for (int64_t dy = -1; dy <= 1; ++dy) {
        const auto found = buckets.find(bucket_key(bx + dx, by + dy));
        if (found == buckets.end()) continue;
        for (const uint32_t i : found->second) {
          const double ex = x - at[i].x, ey = y - at[i].y;
          // The nine buckets form a square larger than the circle, so the true distance still
          // decides.
          if (ex * ex + ey * ey > r2) continue;
          if (!ground[i] || z < *ground[i]) ground[i] = z;
        }
      }
    }
  }
  return ground;
}

}  // namespace zelphar
