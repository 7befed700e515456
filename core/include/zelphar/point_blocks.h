#pragma once
// The boxes of fixed runs of a cloud's points, so that a region test can pass over a run
// that lies wholly outside or take one that lies wholly inside without reading its points.
// Loaded points never move and new points are only appended, so the boxes stay true; the
// points after the last covered run are tested one by one until the boxes are updated.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "zelphar/geometry.h"

namespace zelphar {

// Points a box covers: small enough that few runs straddle a region's edge in a cloud
// stored in scan order, large enough that the boxes stay a small fraction of the points.
inline constexpr size_t kPointBlockSize = 256;

struct PointBox {
  Vec3f min, max;       // over the run's points; only meaningful when finite
  bool finite = false;  // every coordinate of every point of the run is finite
};

struct PointBlocks {
  std::vector<PointBox> boxes;  // box b: points [b x kPointBlockSize, (b + 1) x kPointBlockSize)
  uint64_t covered = 0;         // the points the boxes were made from, a prefix of the cloud
};

// Makes the boxes of the points not yet covered (the last partial run again); starts over
// when the cloud is shorter than the covered points.
void update_point_blocks(PointBlocks& blocks, std::span<const Vec3f> positions);

// The box of run b when it stands for all of the run's points now, else nothing.
const PointBox* usable_box(const PointBlocks* blocks, size_t block, size_t point_count);

}  // namespace zelphar
