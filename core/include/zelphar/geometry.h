#pragma once
// Points in the local frame (float, relative to an origin) and in world coordinates
// (double), colours, and the conversions between the two frames.

#include <array>
#include <cmath>
#include <cstdint>

namespace zelphar {

struct Vec3f {
  float x = 0, y = 0, z = 0;
  friend bool operator==(const Vec3f&, const Vec3f&) = default;
};

struct Vec3d {
  double x = 0, y = 0, z = 0;
  friend bool operator==(const Vec3d&, const Vec3d&) = default;
};

using Rgba = std::array<uint8_t, 4>;

// origin = per axis 0.5 * min + 0.5 * max (never (min + max) / 2, which can overflow).
Vec3d origin_of_bounds(const Vec3d& bounds_min, const Vec3d& bounds_max);

inline Vec3d to_world(const Vec3d& origin, const Vec3f& local) {
  return {origin.x + static_cast<double>(local.x), origin.y + static_cast<double>(local.y),
          origin.z + static_cast<double>(local.z)};
}

inline Vec3f to_local(const Vec3d& origin, const Vec3d& world) {
  return {static_cast<float>(world.x - origin.x), static_cast<float>(world.y - origin.y),
          static_cast<float>(world.z - origin.z)};
}

inline bool is_finite(const Vec3f& p) {
  return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z);
}

}  // namespace zelphar
