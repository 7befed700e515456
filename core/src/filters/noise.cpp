#include "filters/noise.h"

#include <tbb/parallel_sort.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>

#include "filters/cell_index.h"
#include "filters/filter_gather.h"
#include "filters/filter_loop.h"

namespace zelphar {

namespace {

constexpr const char* kRadiusParamText = "半径と近傍数は0より大きい値にしてください";
constexpr const char* kSorParamText = "kと倍率は0より大きい値にしてください";
constexpr const char* kLowParamText = "格子幅と閾値は0より大きい値にしてください";
constexpr const char* kSorTooFarText = "近傍探索の範囲が大きすぎます";
constexpr int64_t kMaxSorRing = 1'000'000;
constexpr size_t kRadiusEvery = 4096;
constexpr size_t kSorEvery = 1024;
constexpr size_t kLowEvery = 4096;

int64_t step(int64_t v, int d) {
  if (d > 0 && v == INT64_MAX) return v;
  if (d < 0 && v == INT64_MIN) return v;
  return v + d;
}

double square(double v) {
  return v * v;
}

// Cell numbers below this size convert to double exactly.
constexpr int64_t kExactCellNumber = int64_t{1} << 52;

double dist2(const Vec3f& a, const Vec3f& b) {
  const double dx = static_cast<double>(a.x) - b.x, dy = static_cast<double>(a.y) - b.y,
               dz = static_cast<double>(a.z) - b.z;
  return dx * dx + dy * dy + dz * dz;
}

// Per-point results computed in cell order (neighbours share cells, so the scans stay in
// cache), put back in candidate order.
// Every entry is written once: slots is a permutation.
template <class Out, class In>
Out in_candidate_order(const VoxelIndex& index, const In& grouped) {
  Out out(grouped.size());
  tbb::parallel_for(tbb::blocked_range<size_t>(0, grouped.size(), 4096),
                    [&](const tbb::blocked_range<size_t>& r) {
                      for (size_t g = r.begin(); g != r.end(); ++g) out[index.slots[g]] = grouped[g];
                    });
  return out;
}

constexpr auto kBlockOrder = [] {
  std::array<std::array<int, 3>, 27> order{};
  size_t k = 1;
  for (int dx = -1; dx <= 1; ++dx) {
    for (int dy = -1; dy <= 1; ++dy) {
      for (int dz = -1; dz <= 1; ++dz) {
        if (dx || dy || dz) order[k++] = {dx, dy, dz};
      }
    }
  }
  return order;
}();

// Neighbours of p within r in the 27 cells around it, counted up to n.
template <bool Sampled>
uint64_t count_within(const VoxelIndex& index, size_t g, double r2, uint64_t n) {
  const uint32_t p = index.points[g];
  const Vec3f here = index.grouped[g];
  const CellKey c = index.cell_of(here);
  uint64_t count = 0;
  // Own cell first: it usually settles the count at once.
  for (const auto& o : kBlockOrder) {
    const CellKey k{step(c.x, o[0]), step(c.y, o[1]), step(c.z, o[2])};
    if ((o[0] && k.x == c.x) || (o[1] && k.y == c.y) || (o[2] && k.z == c.z)) continue;  // saturated
    const OccupiedCell* cell = voxel_cell(index, k);
    if (!cell) continue;
    const uint32_t* ids = index.points.data() + cell->start;
    const Vec3f* at = index.grouped.data() + cell->start;
    auto visit = [&](size_t i) {
      if (ids[i] != p && count < n && dist2(here, at[i]) <= r2) ++count;
    };
    if constexpr (Sampled) {
      for_sample_slots(cell->count, visit);
    } else {
      for (size_t i = 0; i < cell->count; ++i) visit(i);
    }
    if (count >= n) return count;
  }
  return count;
}

}  // namespace

MarkResult find_radius_noise(std::span<const Vec3f> positions, std::span<const uint32_t> candidates, double r,
                             uint64_t n, const ProgressSink& sink) {
  if (!(std::isfinite(r) && r > 0) || n < 1) return Error{kRadiusParamText};
  if (Status s = check_candidates(positions, candidates, sink); !s) return s.err();
  if (candidates.empty()) return std::vector<uint32_t>{};
  const VoxelIndex index = build_voxel_index(positions, candidates, r);
  const double r2 = r * r;
  const bool sampled = candidates.size() > kSampleAbove;
  std::vector<uint8_t> grouped_flags;
  const bool done =
      detail::parallel_flags(candidates.size(), kRadiusEvery, sink, grouped_flags, [&](size_t g) {
        // A sampled count that reaches n is final; otherwise the exact count decides.
        if (sampled && count_within<true>(index, g, r2, n) >= n) return false;
        return count_within<false>(index, g, r2, n) < n;
      });
  if (!done) return Error{kCancelledText};
  return detail::flagged(candidates, in_candidate_order<std::vector<uint8_t>>(index, grouped_flags));
}

double sor_cell_edge(double wx, double wy, double wz, uint64_t n) {
  // A flat (or linear) set has a vanishing third (second) width; the cube rule would then
  // shrink the cells to a fraction of the real spacing and each point would search
  // thousands of rings. Drop the widths thinner than the spacing they imply.
  double w[3] = {std::max(wx, 1e-9), std::max(wy, 1e-9), std::max(wz, 1e-9)};
  std::sort(w, w + 3, [](double a, double b) { return a > b; });
  const double count = static_cast<double>(n);
  double c = std::cbrt(w[0] * w[1] * w[2] / count);
  if (w[2] < c) {
    c = std::sqrt(w[0] * w[1] / count);
    if (w[1] < c) c = w[0] / count;
  }
  return std::max(c, 1e-6);
}

namespace {

struct SorSearch {
  const VoxelIndex& index;
  std::span<const Vec3f> positions;
  size_t k;
  double c;
  bool sampled;
};

// Lower bound of the distance from v to the cells numbered i along one axis, or 0. Points
// are filed by a rounded quotient, so a cell's slab is widened by far more than that error.
double slab_gap(double v, int64_t i, double edge) {
  if (i <= -kExactCellNumber || i >= kExactCellNumber) return 0.0;
  const double lo = static_cast<double>(i) * edge, hi = lo + edge;
  const double gap = v < lo ? lo - v : v > hi ? v - hi : 0.0;
  return std::max(0.0, gap - 1e-9 * (std::abs(v) + edge));
}

// Mean distance to the K nearest found by the ring search; NaN when the rings run out.
// `d` holds the K smallest squared distances so far, ascending; once it is full nothing at or
// beyond its last can enter, so such points and cells are passed over.
double sor_mean_distance(const SorSearch& s, size_t g, std::vector<double>& d) {
  d.clear();
  const VoxelIndex& ix = s.index;
  const uint32_t p = ix.points[g];
  const Vec3f here = ix.grouped[g];
  const CellKey pc = ix.cell_of(here);
  const Int128 centre[3] = {pc.x, pc.y, pc.z};
  double limit = INFINITY;
  auto add_points = [&](const OccupiedCell& cell) {
    if (limit < INFINITY && square(slab_gap(here.z, cell.iz, ix.edge)) +
                                    square(slab_gap(here.x, cell.ix, ix.edge)) +
                                    square(slab_gap(here.y, cell.iy, ix.edge)) >=
                                limit) {
      return;
    }
    const uint32_t* ids = ix.points.data() + cell.start;
    const Vec3f* at = ix.grouped.data() + cell.start;
    auto visit = [&](size_t i) {
      if (ids[i] == p) return;
      const double d2 = dist2(here, at[i]);
      if (!(d2 < limit)) return;
      // Kept ascending: a new value moves in from the back, the K+1-th drops out.
      if (d.size() < s.k) d.push_back(d2);
      size_t j = d.size() - 1;
      for (; j > 0 && d[j - 1] > d2; --j) d[j] = d[j - 1];
      d[j] = d2;
      if (d.size() == s.k) limit = d.back();
    };
    if (s.sampled) {
      for_sample_slots(cell.count, visit);
    } else {
      for (size_t i = 0; i < cell.count; ++i) visit(i);
    }
  };
  // Whole columns beyond the limit in plan are passed over before they are looked up.
  auto column_far = [&](Int128 x, Int128 y) {
    if (limit == INFINITY) return false;
    return square(slab_gap(here.x, static_cast<int64_t>(x), ix.edge)) +
               square(slab_gap(here.y, static_cast<int64_t>(y), ix.edge)) >=
           limit;
  };
  auto add_cell = [&](const CellKey& key) {
    if (const OccupiedCell* c = voxel_cell(ix, key)) add_points(*c);
  };
  for (int64_t r = 0; r <= kMaxSorRing; ++r) {
    // Only the part of the ring inside the occupied box can hold points.
    Int128 lo[3], hi[3];
    bool covers_box = true;
    for (int a = 0; a < 3; ++a) {
      lo[a] = std::max<Int128>(centre[a] - r, ix.min[a]);
      hi[a] = std::min<Int128>(centre[a] + r, ix.max[a]);
      covers_box = covers_box && centre[a] - r <= ix.min[a] && centre[a] + r >= ix.max[a];
    }
    // A column strictly inside the ring's plan square holds ring cells only at z = centre ± r;
    // when neither lies in the box those columns are skipped, so a far search over a flat
    // set walks the sides of the ring and not its whole square.
    const bool caps = centre[2] - r >= ix.min[2] || centre[2] + r <= ix.max[2];
    auto each_column = [&](auto&& visit) {
      for (Int128 x = lo[0]; x <= hi[0]; ++x) {
        const bool x_side = x == centre[0] - r || x == centre[0] + r;
        if (x_side || caps) {
          for (Int128 y = lo[1]; y <= hi[1]; ++y) {
            if (!column_far(x, y)) visit(x, y, x_side || y == centre[1] - r || y == centre[1] + r);
          }
        } else {
          for (const Int128 y : {centre[1] - r, centre[1] + r}) {
            if (lo[1] <= y && y <= hi[1] && !column_far(x, y)) visit(x, y, true);
          }
        }
      }
    };
    if (!ix.column_start.empty()) {
      // Column by column: only the occupied cells of each column are looked at.
      each_column([&](Int128 x, Int128 y, bool side) {
        const auto column = voxel_column(ix, static_cast<int64_t>(x), static_cast<int64_t>(y));
        if (column.empty()) return;
        auto first_at_or_above = [&](Int128 z) {
          return std::lower_bound(column.begin(), column.end(), z,
                                  [](const OccupiedCell& c, Int128 v) { return Int128{c.iz} < v; });
        };
        if (side) {
          for (auto it = first_at_or_above(centre[2] - r); it != column.end() && it->iz <= centre[2] + r;
               ++it) {
            add_points(*it);
          }
        } else {
          for (const Int128 z : {centre[2] - r, centre[2] + r}) {
            const auto it = first_at_or_above(z);
            if (it != column.end() && it->iz == z) add_points(*it);
          }
        }
      });
    } else {
      each_column([&](Int128 x, Int128 y, bool side) {
        const int64_t cx = static_cast<int64_t>(x), cy = static_cast<int64_t>(y);
        if (side) {
          for (Int128 z = lo[2]; z <= hi[2]; ++z) add_cell({cx, cy, static_cast<int64_t>(z)});
        } else {
          if (centre[2] - r >= ix.min[2]) add_cell({cx, cy, static_cast<int64_t>(centre[2] - r)});
          if (r > 0 && centre[2] + r <= ix.max[2]) add_cell({cx, cy, static_cast<int64_t>(centre[2] + r)});
        }
      });
    }
    if (d.size() >= s.k) {
      // Once the rings cover the whole box every point has been seen and later rings
      // could only confirm this answer.
      if (std::sqrt(limit) <= (static_cast<double>(r) + 0.5) * s.c || covers_box) {
        for (double& v : d) v = std::sqrt(v);  // still ascending
        double sum = 0;
        for (double v : d) sum += v;
        return sum / static_cast<double>(s.k);
      }
    } else if (covers_box) {
      return std::nan("");
    }
  }
  return std::nan("");
}

}  // namespace

MarkResult find_sor_noise(std::span<const Vec3f> positions, std::span<const uint32_t> candidates, uint64_t k,
                          double m, const ProgressSink& sink) {
  if (k < 1 || !(std::isfinite(m) && m > 0)) return Error{kSorParamText};
  if (Status s = check_candidates(positions, candidates, sink); !s) return s.err();
  const size_t n = candidates.size();
  if (n < 2) return std::vector<uint32_t>{};
  const auto [lo, hi] = box_of(positions, candidates);
  // The extents in double, as single-precision differences would round.
  const auto extent = [](float a, float b) { return double{b} - double{a}; };
  const double c = sor_cell_edge(extent(lo.x, hi.x), extent(lo.y, hi.y), extent(lo.z, hi.z), n);
  const size_t kk = static_cast<size_t>(std::min<uint64_t>(k, n - 1));
  const VoxelIndex index = build_voxel_index(positions, candidates, c);
  const SorSearch search{index, positions, kk, c, n > kSampleAbove};
  std::atomic<bool> too_far{false};
  FreshVector<double> grouped_mean;
  const bool done = detail::parallel_values(n, kSorEvery, sink, grouped_mean, [&](size_t g) {
    thread_local std::vector<double> scratch;
    const double v = sor_mean_distance(search, g, scratch);
    if (std::isnan(v)) too_far.store(true, std::memory_order_relaxed);
    return v;
  });
  if (!done) return Error{kCancelledText};
  const FreshVector<double> mean = in_candidate_order<FreshVector<double>>(index, grouped_mean);
  if (too_far.load()) return Error{kSorTooFarText};
  double sum = 0;
  for (double v : mean) sum += v;
  const double mu = sum / static_cast<double>(n);
  double var = 0;
  for (double v : mean) var += (v - mu) * (v - mu);
  const double threshold = mu + m * std::sqrt(var / static_cast<double>(n));
  return detail::ids_where(candidates, n, [&](size_t j) { return mean[j] > threshold; });
}

MarkResult find_low_noise(std::span<const Vec3f> positions, std::span<const uint32_t> candidates, double g,
                          double t, const ProgressSink& sink) {
  if (!(std::isfinite(g) && g > 0 && std::isfinite(t) && t > 0)) return Error{kLowParamText};
  if (Status s = check_candidates(positions, candidates, sink); !s) return s.err();
  struct Entry {
    int64_t cx, cy;
    int32_t zkey;
    uint32_t id;
  };
  std::vector<Entry> e(candidates.size());
  tbb::parallel_for(tbb::blocked_range<size_t>(0, e.size(), 4096), [&](const tbb::blocked_range<size_t>& r) {
    for (size_t j = r.begin(); j != r.end(); ++j) {
      const Vec3f& p = positions[candidates[j]];
      e[j] = {saturating_floor(p.x / g), saturating_floor(p.y / g), float_order_key(p.z), candidates[j]};
    }
  });
  // Cell, then height in total order, equal heights in candidate order.
  tbb::parallel_sort(e.begin(), e.end(), [](const Entry& a, const Entry& b) {
    if (a.cx != b.cx) return a.cx < b.cx;
    if (a.cy != b.cy) return a.cy < b.cy;
    if (a.zkey != b.zkey) return a.zkey < b.zkey;
    return a.id < b.id;
  });
  size_t cells = 0;
  for (size_t j = 0; j < e.size(); ++j) {
    if (j == 0 || e[j].cx != e[j - 1].cx || e[j].cy != e[j - 1].cy) ++cells;
  }
  std::vector<uint32_t> marks;
  size_t cell = 0;
  for (size_t j = 0; j < e.size();) {
    size_t end = j + 1;
    while (end < e.size() && e[end].cx == e[j].cx && e[end].cy == e[j].cy) ++end;
    if (end - j >= 2) {
      const double gap = static_cast<double>(positions[e[j + 1].id].z) - positions[e[j].id].z;
      if (gap >= t) marks.push_back(e[j].id);
    }
    if (cell % kLowEvery == 0 && !sink(cell + 1, cells)) return Error{kCancelledText};
    ++cell;
    j = end;
  }
  std::sort(marks.begin(), marks.end());
  return marks;
}

}  // namespace zelphar
