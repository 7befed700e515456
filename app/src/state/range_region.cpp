/*
 * Turns the clipping page's settings and the class table into the region and class mask that
 * filters take.
 */
#include "state/range_region.h"

#include <vector>

#include "zelphar/filter_types.h"

namespace zelphar {

std::optional<Region> range_region(const ClipTab& clip) {
  if (!clip.range_shape) return std::nullopt;
  Region r;
  r.shape = *clip.range_shape;
  // With a lower bound of 105 and a reference of 100, z_min becomes 5; a switched-off bound keeps
  // Region's default.
  if (clip.range_lower_on) r.z_min = clip.range_lower - clip.range_reference;
  if (clip.range_upper_on) r.z_max = clip.range_upper - clip.range_reference;
  r.select_inside = clip.range_keep_inside;
  return r;
}

ClassMask visible_classes(const ClassTable& table) {
  std::vector<uint8_t> flags(table.size());
  for (size_t code = 0; code < table.size(); ++code) flags[code] = table[code].visible ? 1 : 0;
  return class_visibility(flags);
}

}  // namespace zelphar
