/*
 * Converts between longitude and latitude in degrees and plane coordinates north and east of a
 * zone's origin. latlon_to_plane evaluates a transverse Mercator series directly. plane_to_latlon
 * has no series of its own: it guesses a position and corrects it by Newton's method, calling
 * latlon_to_plane until the result lands close enough to the wanted point. Both return nothing for
 * an unknown zone and for input that is out of range or not finite.
 */
#include "zelphar/plane_zone.h"

#include <array>
#include <cmath>
#include <numbers>

namespace zelphar {

namespace {

// Latitude, then longitude, in zone order: zone 1 is entry 0, so the order must not change.
constexpr std::array<ZoneOrigin, kZoneCount> kOrigins = {{
    {33, 129.5},  {33, 131},           {36, 132 + 1.0 / 6}, {33, 133.5},         {36, 134 + 1.0 / 3},
    {36, 136},    {36, 137 + 1.0 / 6}, {36, 138.5},         {36, 139 + 5.0 / 6}, {40, 140 + 5.0 / 6},
    {44, 140.25}, {44, 142.25},        {44, 144.25},        {26, 142},           {26, 127.5},
    {26, 124},    {26, 131},           {20, 136},           {26, 154},
}};

constexpr double kE = 0.08181919104281579;
constexpr double kM0A = 6366812.400856472;
constexpr std::array<double, 4> kAlpha = {8.377318247344344e-4, 7.608527788826164e-7, 1.1976380191731537e-9,
                                          2.443376242510368e-12};

constexpr double radians(double deg) {
  return deg * std::numbers::pi / 180.0;
}

// Distance along the meridian from the equator to phi0, in radians. Subtracting it makes x zero at
// the zone's origin.
double meridian_arc_to(double phi0) {
  return 6366807.912604471 *
         (1.0000007049454078 * phi0 - 0.0025188297041239312 * std::sin(2 * phi0) +
          2.6435429493241002e-6 * std::sin(4 * phi0) - 3.4526259073074163e-9 * std::sin(6 * phi0) +
          4.891830424387952e-12 * std::sin(8 * phi0));
}

}  // namespace

std::optional<ZoneOrigin> zone_origin(PlaneZone zone) {
  if (zone < 1 || zone > kZoneCount) return std::nullopt;
  return kOrigins[zone - 1];
}

std::optional<PlaneXY> latlon_to_plane(PlaneZone zone, double lon, double lat) {
  const auto origin = zone_origin(zone);
  if (!origin || !std::isfinite(lon) || !std::isfinite(lat) || std::abs(lon) > 180 || std::abs(lat) > 90)
    return std::nullopt;
  const double phi = radians(lat);
  const double dlambda = radians(lon - origin->lon0);
  const double s = std::sin(phi);
  // Tangent of the conformal latitude; the kE term corrects for the flattening of the ellipsoid.
  const double t = std::sinh(std::atanh(s) - kE * std::atanh(kE * s));
  const double xi = std::atan(t / std::cos(dlambda));
  const double eta = std::atanh(std::sin(dlambda) / std::sqrt(1 + t * t));
  double sx = xi, sy = eta;
  for (int j = 1; j <= 4; ++j) {
    sx += kAlpha[j - 1] * std::sin(2 * j * xi) * std::cosh(2 * j * eta);
    sy += kAlpha[j - 1] * std::cos(2 * j * xi) * std::sinh(2 * j * eta);
  }
  const double x = kM0A * sx - meridian_arc_to(radians(origin->lat0));
  const double y = kM0A * sy;
  // Catches input that passes the range checks but has no image, such as a point on the equator 90
  // degrees from the central meridian, where atanh(1) is infinite.
  if (!std::isfinite(x) || !std::isfinite(y)) return std::nullopt;
  return PlaneXY{x, y};
}

std::optional<LonLat> plane_to_latlon(PlaneZone zone, double x_north, double y_east) {
  constexpr double kMaxPlane = 3'000'000;
  constexpr double kTolerance = 1e-5;
  constexpr double kStep = 1e-6;
  constexpr int kRounds = 30;
  const auto origin = zone_origin(zone);
  if (!origin || !std::isfinite(x_north) || !std::isfinite(y_east) || std::abs(x_north) > kMaxPlane ||
      std::abs(y_east) > kMaxPlane)
    return std::nullopt;
  double lat = origin->lat0 + x_north / 110950.0;
  // The floor of 0.05 keeps the divisor away from zero near the poles. This is only a first guess:
  // 110950 north starts one degree above the origin.
  double lon = origin->lon0 + y_east / (std::max(std::cos(radians(lat)), 0.05) * 111320.0);
  for (int round = 0; round < kRounds; ++round) {
    const auto p = latlon_to_plane(zone, lon, lat);
    if (!p) return std::nullopt;
    const double fx = p->x_north - x_north;
    const double fy = p->y_east - y_east;
    if (std::abs(fx) < kTolerance && std::abs(fy) < kTolerance) return LonLat{lon, lat};
    const auto p_lon = latlon_to_plane(zone, lon + kStep, lat);
    const auto p_lat = latlon_to_plane(zone, lon, lat + kStep);
    if (!p_lon || !p_lat) return std::nullopt;
    // Jacobian of (x, y) with respect to (lon, lat).
    const double a = (p_lon->x_north - p->x_north) / kStep, b = (p_lat->x_north - p->x_north) / kStep;
    const double c = (p_lon->y_east - p->y_east) / kStep, d = (p_lat->y_east - p->y_east) / kStep;
    const double det = a * d - b * c;
    if (std::abs(det) < 1e-9) return std::nullopt;
    // Solves the two-by-two system by its inverse, so both corrections use the errors fx and fy
    // from the same point.
    lon -= (d * fx - b * fy) / det;
    lat -= (-c * fx + a * fy) / det;
    if (std::abs(lon) > 180 || std::abs(lat) > 90) return std::nullopt;
  }
  return std::nullopt;
}

}  // namespace zelphar
