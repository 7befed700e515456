/*
 * Turns the clip tab's drawn range into a Region, taking over each height limit only when it is
 * switched on.
 */
#include "commands/range_region.h"

#include "state/tool_tabs.h"

namespace zelphar {

std::optional<Region> range_region(const ClipTab& clip, double origin_z) {
  if (!clip.range_shape) return std::nullopt;
  Region r;
  r.shape = *clip.range_shape;
  r.select_inside = clip.range_keep_inside;
  // With the origin at 100, a lower limit of 120 becomes 20.
  if (clip.range_lower_on) r.z_min = clip.range_lower - origin_z;
  if (clip.range_upper_on) r.z_max = clip.range_upper - origin_z;
  return r;
}

}  // namespace zelphar
