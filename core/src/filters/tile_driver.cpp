/*
 * Runs a point filter over a large area in pieces. A small enough job goes to the callback whole;
 * otherwise the plan extent is cut into square tiles, and the callback gets each tile widened by
 * the overlap, so that points near a border see their neighbours. A mark counts only when it comes
 * from the tile whose own cell holds the point, which settles what overlapping tiles say about it.
 * Memory is checked before the callback runs, and the first failure ends the job.
 */
#include "filters/tile_driver.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

#include "base/parallel.h"
#include "filters/filter_gather.h"
#include "filters/filter_memory.h"

namespace zelphar {

namespace {

struct TileGrid {
  double min_x, min_y, edge;
  uint64_t nx, ny;
  // Clamped at both ends, so rounding cannot put a point outside the grid. The limit of 1.8e19
  // comes before the cast because a double beyond the 64-bit range cannot be converted.
  uint64_t cell_x(double x) const {
    const double q = std::floor((x - min_x) / edge);
    return q <= 0 ? 0 : std::min<uint64_t>(nx - 1, static_cast<uint64_t>(std::min(q, 1.8e19)));
  }
  uint64_t cell_y(double y) const {
    const double q = std::floor((y - min_y) / edge);
    return q <= 0 ? 0 : std::min<uint64_t>(ny - 1, static_cast<uint64_t>(std::min(q, 1.8e19)));
  }
};

// ⌊q⌋ + 1 as a tile count, or none beyond the 64-bit range.
std::optional<uint64_t> tile_count(double q) {
  // With an edge of 10, a width of 25 gives 3 tiles and a width of 30 gives 4, as the point on the
  // far border falls in cell 3.
  const double f = std::floor(q);
  if (!(f >= 0) || f >= 1.8446744073709552e19 - 1) return std::nullopt;
  return static_cast<uint64_t>(f) + 1;
}

}  // namespace

MarkResult run_tiled(std::span<const Vec3f> positions, std::span<const uint32_t> candidates, double overlap,
                     const TileCallback& callback, const TilingLimits& limits, ProgressCells& cells) {
  const ProgressSink job = progress_into(cells);
  const uint64_t n = candidates.size();
  const PositionBox box = box_of(positions, candidates);
  const double min_x = box.lo.x, min_y = box.lo.y, max_x = box.hi.x, max_y = box.hi.y;
  const double w = max_x - min_x, h = max_y - min_y;
  const bool box_finite =
      std::isfinite(min_x) && std::isfinite(min_y) && std::isfinite(max_x) && std::isfinite(max_y);
  // Detectors with a fixed grid cap see at most max_tile_edge of plan extent in one call.
  const bool fits_one_call = !box_finite || (w <= limits.max_tile_edge && h <= limits.max_tile_edge);
  // A box that is not finite cannot be cut into tiles, so the callback then gets all candidates at
  // once, however many they are.
  if ((n <= limits.tile_points && fits_one_call) || !box_finite) {
    if (Status s = check_filter_memory(bytes_for(n, limits.bytes_per_tile_point), limits.available_memory);
        !s)
      return s.err();
    return callback(candidates, job);
  }

  // The edge at which an evenly filled square holds tile_points: 4 million points on 1000 × 1000
  // with tile_points of 1 million give 500. The floor of 1.0 on the area keeps the edge above zero
  // when all points lie on one line.
  double edge =
      std::sqrt(static_cast<double>(limits.tile_points) / static_cast<double>(n) * std::max(w * h, 1.0));
  edge = std::min(edge, limits.max_tile_edge - 2 * overlap);
  // Applied last, so the overlap is at most a third of the edge; gathering from just nine cells
  // rests on this.
  edge = std::max(edge, 3 * overlap);
  const std::optional<uint64_t> nx = tile_count(w / edge), ny = tile_count(h / edge);
  constexpr const char* kTooManyTilesText = "範囲が広すぎて、区画に分けきれません。範囲を絞ってください";
  if (!nx || !ny || *nx > kMaxTiles || *ny > kMaxTiles || *nx * *ny > kMaxTiles)
    return Error{kTooManyTilesText};
  const TileGrid grid{min_x, min_y, edge, *nx, *ny};
  const uint64_t tiles = *nx * *ny;

  // Candidates bucketed by tile cell, candidate order within. The overlap is below one
  // tile edge, so a widened tile draws only on its own cell and the eight around it.
  auto cell_of = [&](uint32_t id) {
    const Vec3f& p = positions[id];
    return static_cast<uint32_t>(grid.cell_y(p.y) * grid.nx + grid.cell_x(p.x));
  };
  // Counts sit one place up, so the running sum further down turns them into offsets in place:
  // counts 2, 0, 3 are stored as 0, 2, 0, 3 and become 0, 2, 2, 5. The search for the largest tile
  // needs the plain counts and must come before that sum.
  std::vector<uint32_t> start(tiles + 1, 0);
  for (uint32_t id : candidates) ++start[cell_of(id) + 1];
  // A widened tile holds at most its cell's and its eight neighbours' points.
  uint64_t largest = 0;
  for (uint64_t ty = 0; ty < grid.ny; ++ty) {
    for (uint64_t tx = 0; tx < grid.nx; ++tx) {
      uint64_t around = 0;
      for (uint64_t cy = ty == 0 ? 0 : ty - 1; cy <= std::min(ty + 1, grid.ny - 1); ++cy) {
        for (uint64_t cx = tx == 0 ? 0 : tx - 1; cx <= std::min(tx + 1, grid.nx - 1); ++cx)
          around += start[cy * grid.nx + cx + 1];
      }
      largest = std::max(largest, around);
    }
  }
  const uint64_t needed =
      bytes_for(largest, limits.bytes_per_tile_point) + bytes_for(n, kTileDriverBytesPerPoint);
  if (Status s = check_filter_memory(needed, limits.available_memory); !s) return s.err();
  for (uint64_t t = 0; t < tiles; ++t) start[t + 1] += start[t];
  std::vector<uint32_t> bucket(candidates.size());
  {
    // A copy serves as write cursors, since `start` is still needed to find each cell's points.
    std::vector<uint32_t> next(start.begin(), start.end() - 1);
    for (uint32_t id : candidates) bucket[next[cell_of(id)]++] = id;
  }

  // The kept marks as one bit per point: no growing list to sort at the end, and an
  // eighth of a byte per point however many are marked.
  std::vector<uint64_t> kept((positions.size() + 63) / 64, 0);
  std::vector<uint32_t> tile;
  for (uint64_t ty = 0; ty < grid.ny; ++ty) {
    for (uint64_t tx = 0; tx < grid.nx; ++tx) {
      const uint64_t t = ty * grid.nx + tx;
      if (!job(t, tiles)) return Error{kCancelledText};
      const double x0 = min_x + static_cast<double>(tx) * edge - overlap;
      const double x1 = min_x + static_cast<double>(tx + 1) * edge + overlap;
      const double y0 = min_y + static_cast<double>(ty) * edge - overlap;
      const double y1 = min_y + static_cast<double>(ty + 1) * edge + overlap;
      tile.clear();
      for (uint64_t cy = ty == 0 ? 0 : ty - 1; cy <= std::min(ty + 1, grid.ny - 1); ++cy) {
        for (uint64_t cx = tx == 0 ? 0 : tx - 1; cx <= std::min(tx + 1, grid.nx - 1); ++cx) {
          const uint64_t c = cy * grid.nx + cx;
          for (uint32_t k = start[c]; k < start[c + 1]; ++k) {
            const Vec3f& p = positions[bucket[k]];
            if (x0 <= p.x && p.x < x1 && y0 <= p.y && p.y < y1) tile.push_back(bucket[k]);
          }
        }
      }
      if (tile.empty()) continue;
      // The points were gathered cell by cell, so their indices are out of order until sorted.
      std::sort(tile.begin(), tile.end());
      // The callback's own progress is dropped in favour of the tile count, but its calls still
      // pass on a cancellation.
      const ProgressSink tile_sink = [&job, t, tiles](uint64_t, uint64_t) { return job(t, tiles); };
      MarkResult marks = callback(tile, tile_sink);
      if (!marks) return marks;
      for (uint32_t id : *marks) {
        const Vec3f& p = positions[id];
        // Uses the same cell functions as the bucketing, so each point has exactly one owning
        // tile. Index 130 sets bit 2 of word 2.
        if (grid.cell_x(p.x) == tx && grid.cell_y(p.y) == ty) kept[id / 64] |= uint64_t{1} << (id % 64);
      }
    }
  }
  std::vector<uint32_t>().swap(bucket);
  return parallel_collect_indices(positions.size(),
                                  [&](size_t id) { return (kept[id / 64] >> (id % 64)) & 1; });
}

}  // namespace zelphar
