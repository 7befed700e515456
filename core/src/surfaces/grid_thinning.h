#pragma once
// The TIN's grid thinning: one point per grid cell, the one nearest the cell centre.

#include <optional>
#include <span>

#include "zelphar/class_table.h"
#include "zelphar/density.h"
#include "zelphar/point_cloud.h"
#include "zelphar/region.h"
#include "zelphar/tin_build.h"

namespace zelphar {

// Vertices in cell order; on a tie the earlier point. Points whose class flag is not 1, or
// that the region refuses, take no part.
TinWorkLists thin_to_grid(std::span<const Vec3f> positions, std::span<const uint8_t> classes,
                          const ClassMask& class_flags, const std::optional<Region>& region,
                          const DensityGrid& g);

}  // namespace zelphar
