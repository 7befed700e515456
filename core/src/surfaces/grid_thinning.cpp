#include "surfaces/grid_thinning.h"

#include <tbb/global_control.h>
#include <tbb/task_arena.h>

#include <atomic>
#include <bit>
#include <cstdint>
#include <limits>
#include <vector>

#include "base/parallel.h"

namespace zelphar {

namespace {

uint64_t cell_index(double v, double origin, double grid, uint64_t last) {
  const double t = (v - origin) / grid;
  if (!(t > 0)) return 0;
  if (t >= static_cast<double>(last)) return last;
  return std::min(static_cast<uint64_t>(t), last);
}

bool one_thread() {
  return tbb::global_control::active_value(tbb::global_control::max_allowed_parallelism) == 1 ||
         tbb::this_task_arena::max_concurrency() == 1;
}

struct CellDistance {
  size_t cell = 0;
  double d2 = 0;  // squared distance to the cell centre; NaN for a point taking no part
};

// One pass in point order: a cell takes a point only when it is strictly nearer.
template <class Measure>
void nearest_in_one_pass(size_t n, const Measure& measure, std::vector<uint32_t>& chosen) {
  std::vector<double> best(chosen.size(), std::numeric_limits<double>::infinity());
  for (size_t i = 0; i < n; ++i) {
    const CellDistance m = measure(i);
    if (best[m.cell] > m.d2) {
      best[m.cell] = m.d2;
      chosen[m.cell] = static_cast<uint32_t>(i);
    }
  }
}

// On all cores: each cell's least distance first, then the least index at that distance.
// Distances are not negative, so their bit patterns order like their values.
template <class Measure>
void nearest_in_two_passes(size_t n, const Measure& measure, std::vector<uint32_t>& chosen) {
  constexpr uint64_t kFar = std::bit_cast<uint64_t>(std::numeric_limits<double>::infinity());
  std::vector<uint64_t> best(chosen.size(), kFar);
  parallel_for_each_index(n, [&](size_t i) {
    const CellDistance m = measure(i);
    if (!(m.d2 < std::numeric_limits<double>::infinity())) return;  // a cell never keeps these
    const uint64_t bits = std::bit_cast<uint64_t>(m.d2);
    std::atomic_ref<uint64_t> cell(best[m.cell]);
    uint64_t now = cell.load(std::memory_order_relaxed);
    while (bits < now && !cell.compare_exchange_weak(now, bits, std::memory_order_relaxed)) {
    }
  });
  parallel_for_each_index(n, [&](size_t i) {
    const CellDistance m = measure(i);
    if (!(m.d2 < std::numeric_limits<double>::infinity()) || std::bit_cast<uint64_t>(m.d2) != best[m.cell])
      return;
    std::atomic_ref<uint32_t> cell(chosen[m.cell]);
    uint32_t now = cell.load(std::memory_order_relaxed);
    const uint32_t index = static_cast<uint32_t>(i);
    while (index < now && !cell.compare_exchange_weak(now, index, std::memory_order_relaxed)) {
    }
  });
}

}  // namespace

// The nearest point of a cell is the least (distance, index) pair of its points: what one
// pass in point order keeps, and what two passes on all cores find.
TinWorkLists thin_to_grid(std::span<const Vec3f> positions, std::span<const uint8_t> classes,
                          const ClassMask& class_flags, const std::optional<Region>& region,
                          const DensityGrid& g) {
  const size_t cells = static_cast<size_t>(g.ncols) * g.nrows;
  auto measure = [&](size_t i) {
    constexpr double kNone = std::numeric_limits<double>::quiet_NaN();
    if (class_flags[classes[i]] != 1) return CellDistance{0, kNone};
    const Vec3f& p = positions[i];
    const double x = p.x, y = p.y, z = p.z;
    if (region && !region_matches_point(*region, x, y, z)) return CellDistance{0, kNone};
    const uint64_t c = cell_index(x, g.origin_x, g.cell, g.ncols - 1);
    const uint64_t r = cell_index(y, g.origin_y, g.cell, g.nrows - 1);
    const double dx = x - (g.origin_x + (static_cast<double>(c) + 0.5) * g.cell);
    const double dy = y - (g.origin_y + (static_cast<double>(r) + 0.5) * g.cell);
    return CellDistance{static_cast<size_t>(r * g.ncols + c), dx * dx + dy * dy};
  };
  std::vector<uint32_t> chosen(cells, kNoSourcePoint);
  if (one_thread())
    nearest_in_one_pass(positions.size(), measure, chosen);
  else
    nearest_in_two_passes(positions.size(), measure, chosen);
  const std::vector<uint32_t> filled =
      parallel_collect_indices(cells, [&](size_t k) { return chosen[k] != kNoSourcePoint; });
  TinWorkLists out;
  out.vertices.resize(filled.size());
  out.source.resize(filled.size());
  out.plan.resize(filled.size());
  parallel_for_each_index(filled.size(), [&](size_t v) {
    const uint32_t i = chosen[filled[v]];
    const Vec3f& p = positions[i];
    out.vertices[v] = p;
    out.source[v] = i;
    out.plan[v] = {p.x, p.y};
  });
  return out;
}

}  // namespace zelphar
