/*
 * Finds a box's midpoint, halving each bound before adding so the sum cannot overflow.
 */
#include "zelphar/geometry.h"

namespace zelphar {

Vec3d origin_of_bounds(const Vec3d& mn, const Vec3d& mx) {
  return {0.5 * mn.x + 0.5 * mx.x, 0.5 * mn.y + 0.5 * mx.y, 0.5 * mn.z + 0.5 * mx.z};
}

}  // namespace zelphar
