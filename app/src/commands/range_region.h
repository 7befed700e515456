#pragma once
// The drawn range as the region the analysis commands work in.

#include <optional>

#include "zelphar/region.h"

namespace zelphar {

struct ClipTab;

// None while no range shape is drawn. Plan coordinates stay local; the height limits are
// the stored elevations minus the origin's height.
std::optional<Region> range_region(const ClipTab& clip, double origin_z);

}  // namespace zelphar
