#pragma once
// Laying a KML flight route over a cloud in plane rectangular coordinates: finding the
// zone and axis order in which the route lies near the cloud, converting its points, and
// the ground height under each waypoint.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "zelphar/kml.h"
#include "zelphar/overlay_records.h"
#include "zelphar/plane_zone.h"
#include "zelphar/point_cloud.h"
#include "zelphar/region.h"

namespace zelphar {

// A route matches a zone when its mean position lies closer than this to the cloud centre.
inline constexpr double kRouteMatchDistance = 30'000;  // metres
// A waypoint's ground is the lowest cloud point within this plan distance.
inline constexpr double kGroundSearchRadius = 3.0;  // metres

struct RouteZoneMatch {
  PlaneZone zone = 0;
  bool survey_axes = false;  // matched with the cloud's x axis as north
};

// The mean longitude and latitude of all waypoints and path points; none without any.
std::optional<LonLat> kml_mean_position(const KmlRoute& route);

// The first candidate zone in which the mean position, converted, lies near the cloud
// centre (world x, y): first with the cloud's x as east, then as north.
std::optional<RouteZoneMatch> kml_zone_search(std::span<const PlaneZone> candidates, LonLat mean,
                                              PlanPoint centre);

// The smaller of the two plan distances from the converted mean position to the centre;
// none when the position does not convert in that zone.
std::optional<double> kml_zone_distance(PlaneZone zone, LonLat mean, PlanPoint centre);

// Waypoints with x = easting and y = northing; altitude 0 under "clampToGround". Points
// that do not convert are dropped.
std::vector<Waypoint> kml_waypoints_to_plane(std::span<const Waypoint> waypoints, PlaneZone zone,
                                             const std::string& altitude_mode);
// Path points as (easting, northing, altitude), the same way.
std::vector<Vec3d> kml_path_to_plane(std::span<const Vec3d> path, PlaneZone zone,
                                     const std::string& altitude_mode);

// Per waypoint the world height of the lowest cloud point within kGroundSearchRadius in
// plan; none where there is none.
std::vector<std::optional<double>> waypoint_ground_heights(std::span<const Vec3f> positions,
                                                           const Vec3d& origin, bool survey_axes,
                                                           std::span<const Waypoint> waypoints);

}  // namespace zelphar
