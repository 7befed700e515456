#pragma once
// Display subsampling: a deterministic, evenly spread subset of the points.

#include <cstdint>
#include <span>
#include <vector>

#include "zelphar/point_cloud.h"
#include "zelphar/region.h"

namespace zelphar {

// The most points the view ever draws, whatever the display limit setting says.
inline constexpr uint64_t kMaxDisplayPoints = 60'000'000;

// About n of the indices below min(count, 2^32 - 1), ascending, the same on every call.
std::vector<uint32_t> sample_indices(uint64_t count, uint64_t n);

struct SampledIndices {
  std::vector<uint32_t> indices;
  bool thinned = false;
};

// Points whose local position the region (already in the local frame) matches, thinned
// with sample_indices when there are more than max; `blocks` (the positions' run boxes)
// spares the reading of runs the region holds wholly or not at all.
SampledIndices region_indices_sampled(std::span<const Vec3f> positions, const Region& local_region,
                                      uint64_t max, const PointBlocks* blocks = nullptr);

}  // namespace zelphar
