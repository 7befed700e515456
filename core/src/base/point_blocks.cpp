#include "zelphar/point_blocks.h"

#include <tbb/parallel_for.h>

#include <algorithm>
#include <cmath>

namespace zelphar {

namespace {

PointBox box_of(std::span<const Vec3f> run) {
  PointBox b;
  b.min = b.max = run.front();
  bool finite = true;
  for (const Vec3f& p : run) {
    finite = finite && std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z);
    b.min.x = std::min(b.min.x, p.x), b.max.x = std::max(b.max.x, p.x);
    b.min.y = std::min(b.min.y, p.y), b.max.y = std::max(b.max.y, p.y);
    b.min.z = std::min(b.min.z, p.z), b.max.z = std::max(b.max.z, p.z);
  }
  b.finite = finite;
  return b;
}

}  // namespace

void update_point_blocks(PointBlocks& blocks, std::span<const Vec3f> positions) {
  const size_t n = positions.size();
  if (blocks.covered > n) blocks = PointBlocks{};
  if (blocks.covered == n) return;
  const size_t first = static_cast<size_t>(blocks.covered / kPointBlockSize);
  blocks.boxes.resize((n + kPointBlockSize - 1) / kPointBlockSize);
  tbb::parallel_for(first, blocks.boxes.size(), [&](size_t b) {
    const size_t begin = b * kPointBlockSize;
    blocks.boxes[b] = box_of(positions.subspan(begin, std::min(kPointBlockSize, n - begin)));
  });
  blocks.covered = n;
}

const PointBox* usable_box(const PointBlocks* blocks, size_t block, size_t point_count) {
  if (!blocks || blocks->covered > point_count || block >= blocks->boxes.size()) return nullptr;
  const uint64_t end = std::min<uint64_t>((block + 1) * kPointBlockSize, point_count);
  if (end > blocks->covered) return nullptr;
  const PointBox& b = blocks->boxes[block];
  return b.finite ? &b : nullptr;
}

}  // namespace zelphar
