#pragma once
// A cubic cell index over candidate points, the common entry check of the tools that
// take a candidate list, and the cell sampling used on large sets.

#include <cmath>
#include <cstdint>
#include <span>
#include <unordered_map>
#include <vector>

#include "zelphar/index_list.h"
#include "zelphar/point_cloud.h"
#include "zelphar/result.h"

namespace zelphar {

// Wide integers for cell arithmetic that must not overflow at the saturated ends.
__extension__ typedef __int128 Int128;
__extension__ typedef unsigned __int128 UInt128;

// ⌊v⌋ as a signed 64-bit integer, saturating at the ends of the range; NaN gives 0.
inline int64_t saturating_floor(double v) {
  if (std::isnan(v)) return 0;
  const double f = std::floor(v);
  if (f >= 9.2233720368547758e18) return INT64_MAX;
  if (f < -9.2233720368547758e18) return INT64_MIN;
  return static_cast<int64_t>(f);
}

struct CellKey {
  int64_t x = 0, y = 0, z = 0;
  friend bool operator==(const CellKey&, const CellKey&) = default;
  friend auto operator<=>(const CellKey&, const CellKey&) = default;
};

struct CellKeyHash {
  size_t operator()(const CellKey& k) const {
    uint64_t h = static_cast<uint64_t>(k.x) * 0x9E3779B97F4A7C15ULL;
    h ^= static_cast<uint64_t>(k.y) * 0xC2B2AE3D27D4EB4FULL + (h << 6) + (h >> 2);
    h ^= static_cast<uint64_t>(k.z) * 0x165667B19E3779F9ULL + (h << 6) + (h >> 2);
    return static_cast<size_t>(h ^ (h >> 29));
  }
};

struct OccupiedCell {
  int64_t ix = 0, iy = 0, iz = 0;
  uint32_t start = 0, count = 0;  // slice of VoxelIndex::points
};

struct VoxelIndex {
  double edge = 1.0;
  int64_t min[3] = {0, 0, 0};
  int64_t max[3] = {-1, -1, -1};
  uint64_t extent[3] = {0, 0, 0};
  IndexList points;                 // candidates grouped by cell, candidate order within
  FreshVector<Vec3f> grouped;       // their positions, same order: neighbour scans stay in cache
  IndexList slots;                  // their places in the candidate list, same order
  FreshVector<OccupiedCell> cells;  // increasing (x, y, z); every entry written when built
  bool dense = false;
  std::vector<uint32_t> dense_cell;  // dense: occupied-cell number + 1 per box cell, 0 empty
  // Sparse with a plan box of moderate size: per (x, y) column the first occupied cell;
  // the cells of a column are consecutive and ordered by z.
  std::vector<uint32_t> column_start;
  std::unordered_map<CellKey, uint32_t, CellKeyHash> sparse_cell;  // otherwise: occupied-cell number

  CellKey cell_of(const Vec3f& p) const {
    return {saturating_floor(p.x / edge), saturating_floor(p.y / edge), saturating_floor(p.z / edge)};
  }
};

inline constexpr uint64_t kMaxDenseVoxelCells = 5'000'000;
inline constexpr uint64_t kMaxVoxelColumns = uint64_t{1} << 24;

// a > 0. Uses a dense lookup when the box holds at most kMaxDenseVoxelCells cells.
VoxelIndex build_voxel_index(std::span<const Vec3f> positions, std::span<const uint32_t> candidates,
                             double a);

// The occupied cell, or null outside the box or for an empty cell.
const OccupiedCell* voxel_cell(const VoxelIndex& index, const CellKey& cell);

// The indices of one cell; empty outside the box or for an empty cell.
std::span<const uint32_t> voxel_cell_points(const VoxelIndex& index, const CellKey& cell);

// The occupied cells of one (x, y) column, ordered by z; only for an index with columns.
std::span<const OccupiedCell> voxel_column(const VoxelIndex& index, int64_t ix, int64_t iy);

inline std::span<const uint32_t> occupied_points(const VoxelIndex& index, const OccupiedCell& c) {
  return std::span<const uint32_t>(index.points).subspan(c.start, c.count);
}

// Candidates strictly ascending and in range, every point of the cloud finite, and a first
// (0, 0) call of the sink that may cancel.
Status check_candidates(std::span<const Vec3f> positions, std::span<const uint32_t> candidates,
                        const ProgressSink& sink);

inline constexpr const char* kCandidatesOrderText = "candidatesは昇順かつ重複なしで指定してください";
inline constexpr const char* kIndexRangeText = "点の添字が範囲外です";
inline constexpr const char* kNonFiniteText = "座標にNaNまたは無限大があります";

// Above this many candidates the neighbour searches sample each cell.
inline constexpr size_t kSampleAbove = 1'000'000;
inline constexpr size_t kCellSample = 64;

// Calls visit(slot) for at most 64 of the m slots of a cell: the first and then every s-th.
template <class Visit>
void for_sample_slots(size_t m, const Visit& visit) {
  if (m == 0) return;
  const size_t take = m < kCellSample ? m : kCellSample;
  const size_t step = (m + take - 1) / take;
  for (size_t i = 0; i < m; i += step) visit(i);
}

template <class Visit>
void for_neighbour_sample(std::span<const uint32_t> cell, const Visit& visit) {
  for_sample_slots(cell.size(), [&](size_t i) { visit(cell[i]); });
}

}  // namespace zelphar
