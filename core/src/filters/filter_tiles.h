#pragma once
// What the tiled driver needs to know per kind: how large one tile may be, and the
// per-tile callback of each detector.

#include <optional>

#include "filters/tile_driver.h"
#include "zelphar/filter.h"

namespace zelphar {

// The tile size bounds of a kind: points per tile, and the widest plan extent one call of
// the kind's callback can take without exceeding a grid cap of its detector.
TilingLimits tiling_limits(FilterKind kind, const FilterParams& params, uint64_t tile_points);

// The per-tile callback of the detectors of kinds 10, 11 and 14 to 17 over this cloud;
// none for a kind without one. The callback borrows the cloud and the settings.
std::optional<TileCallback> detector_tile_callback(const PointCloud& cloud, FilterKind kind,
                                                   const FilterParams& params);

}  // namespace zelphar
