/*
 * Separates ground from everything standing on it by comparing each point with a smoothed lowest
 * surface. Points are put in plan cells, the lowest height of each cell is opened (a windowed
 * minimum, then a windowed maximum) with growing windows, and a point well above the result is
 * non-ground. The tile functions first find noise, leave it out of the surface, judge the rest
 * with a strict and a lenient slope, and let the slope pass take some strict marks back. Surfaces
 * and flags are parallel to the id list they were made from.
 */
#include "filters/ground.h"

#include <tbb/parallel_reduce.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>
#include <unordered_map>

#include "base/parallel.h"
#include "filters/cell_index.h"
#include "filters/filter_loop.h"
#include "filters/noise.h"
#include "filters/slope.h"
#include "zelphar/index_list.h"

namespace zelphar {

namespace {

constexpr const char* kGroundParamText = "格子幅・窓幅・閾値は正、傾きは0以上にしてください";
// Bounds the window in cells, however small the grid size is against the window width.
constexpr int64_t kMaxOpeningRadius = 10'000;
constexpr size_t kMarkEvery = 1024;
// Up to this many cells of the plan box the opening runs on a dense grid with separable
// running minima; sparser boxes use the cell map.
constexpr uint64_t kMaxDenseGroundCells = uint64_t{1} << 25;

constexpr float kInf = std::numeric_limits<float>::infinity();

// The finiteness tests also refuse NaN. The slope alone may be zero, leaving the threshold as the
// whole allowed height.
bool valid_settings(double g, double s, double w, double t) {
  return std::isfinite(g) && g > 0 && std::isfinite(w) && w > 0 && std::isfinite(t) && t > 0 &&
         std::isfinite(s) && s >= 0;
}

struct PlanCell {
  int64_t col, row;
  friend bool operator==(const PlanCell&, const PlanCell&) = default;
};
struct PlanCellHash {
  size_t operator()(const PlanCell& c) const { return CellKeyHash{}({c.col, c.row, 0}); }
};

// Running extreme over [i − k, i + k] of n values spaced `stride` apart (out of range
// skipped), by the van Herk / Gil-Werman block method.
template <bool Min>
void running_extreme(const float* in, float* out, size_t n, size_t stride, size_t k, std::vector<float>& fwd,
                     std::vector<float>& bwd) {
  // The neutral value of the extreme, so places outside the line never win.
  const float pad = Min ? kInf : -kInf;
  auto pick = [](float a, float b) { return Min ? std::min(a, b) : std::max(a, b); };
  const size_t m = 2 * k + 1;
  const size_t len = n + 2 * k;
  // Rounded up to whole blocks of one window length: n = 5 and k = 1 give blocks of 3, a length of
  // 7 and 9 padded places.
  const size_t padded = (len + m - 1) / m * m;
  fwd.assign(padded, pad);
  bwd.assign(padded, pad);
  for (size_t i = 0; i < n; ++i) fwd[i + k] = in[i * stride];
  bwd = fwd;
  // fwd holds the extreme from the start of a block up to i, bwd the one from i to the end of its
  // block. A window is exactly one block long, so it is covered by the tail of one block and the
  // head of the next, and the cost does not grow with k.
  for (size_t i = 1; i < padded; ++i) {
    if (i % m != 0) fwd[i] = pick(fwd[i - 1], fwd[i]);
  }
  for (size_t i = padded - 1; i-- > 0;) {
    if ((i + 1) % m != 0) bwd[i] = pick(bwd[i + 1], bwd[i]);
  }
  // Window of output i in padded terms: [i, i + 2k].
  for (size_t i = 0; i < n; ++i) out[i * stride] = pick(bwd[i], fwd[i + 2 * k]);
}

// The extreme over a square is that over rows followed by that over columns. The first pass writes
// to `tmp` and the second back to `grid`, so no line reads values already replaced.
template <bool Min>
void square_extreme(FreshVector<float>& grid, size_t cols, size_t rows, size_t k) {
  FreshVector<float> tmp(grid.size());
  tbb::parallel_for(tbb::blocked_range<size_t>(0, rows, 16), [&](const tbb::blocked_range<size_t>& r) {
    std::vector<float> f, b;
    for (size_t y = r.begin(); y != r.end(); ++y) {
      // A radius as long as the line already reaches all of it; a larger one would just add
      // padding.
      running_extreme<Min>(&grid[y * cols], &tmp[y * cols], cols, 1, std::min(k, cols), f, b);
    }
  });
  tbb::parallel_for(tbb::blocked_range<size_t>(0, cols, 64), [&](const tbb::blocked_range<size_t>& r) {
    std::vector<float> f, b;
    for (size_t x = r.begin(); x != r.end(); ++x) {
      running_extreme<Min>(&tmp[x], &grid[x], rows, cols, std::min(k, rows), f, b);
    }
  });
}

// `cell` is parallel to `ids`, and `lo` is the lowest column and row, so grid indices start at
// zero. Returns the opened height at the cell of each id.
std::vector<float> open_dense(std::span<const Vec3f> positions, std::span<const uint32_t> ids,
                              std::span<const PlanCell> cell, PlanCell lo, size_t cols, size_t rows,
                              const std::vector<int64_t>& radii) {
  auto at = [&](const PlanCell& c) {
    return static_cast<size_t>(c.row - lo.row) * cols + static_cast<size_t>(c.col - lo.col);
  };
  // Every grid-wide loop runs on all cores. The lowest height of a cell is taken by
  // compare-and-swap: the order only decides between −0 and +0, which the height tests
  // cannot tell apart.
  const size_t cells = cols * rows;
  FreshVector<float> surface(cells), work(cells);
  FreshVector<uint8_t> occupied(cells);
  parallel_for_each_index(cells, [&](size_t i) {
    surface[i] = kInf;
    occupied[i] = 0;
  });
  parallel_for_each_index(ids.size(), [&](size_t j) {
    const size_t i = at(cell[j]);
    const float z = positions[ids[j]].z;
    std::atomic_ref<float> s(surface[i]);
    // A failed exchange reloads `seen`, so the loop ends once z is stored or another thread has
    // put down a height at least as low.
    for (float seen = s.load(std::memory_order_relaxed);
         z < seen && !s.compare_exchange_weak(seen, z, std::memory_order_relaxed);) {
    }
    std::atomic_ref<uint8_t>(occupied[i]).store(1, std::memory_order_relaxed);
  });
  // Each radius opens the result of the one before. In one dimension with k = 1, heights 0 0 5 0 0
  // become flat, while 0 5 5 5 0 come out unchanged and need k = 2 to go.
  for (int64_t k : radii) {
    const size_t kk = static_cast<size_t>(k);
    parallel_for_each_index(cells,
                            [&](size_t i) { work[i] = surface[i]; });  // +inf outside the occupied cells
    square_extreme<true>(work, cols, rows, kk);
    // Empty cells got a minimum from their neighbours too; −inf keeps them out of the maximum that
    // follows.
    parallel_for_each_index(cells, [&](size_t i) { work[i] = occupied[i] ? work[i] : -kInf; });
    square_extreme<false>(work, cols, rows, kk);
    // Empty cells stay at +inf in `surface`, as the next minimum needs. An occupied cell never
    // rises, since each minimum taken over its neighbourhood included its own height.
    parallel_for_each_index(cells, [&](size_t i) {
      if (occupied[i]) surface[i] = work[i];
    });
  }
  std::vector<float> out(ids.size());
  parallel_for_each_index(ids.size(), [&](size_t j) { out[j] = surface[at(cell[j])]; });
  return out;
}

// The same opening for plans too wide for a grid: memory follows the occupied cells, not the box,
// but each cell costs (2k + 1)² lookups per pass.
std::vector<float> open_sparse(std::span<const Vec3f> positions, std::span<const uint32_t> ids,
                               std::span<const PlanCell> cell, const std::vector<int64_t>& radii) {
  std::unordered_map<PlanCell, float, PlanCellHash> s;
  for (size_t j = 0; j < ids.size(); ++j) {
    auto [it, fresh] = s.emplace(cell[j], positions[ids[j]].z);
    if (!fresh) it->second = std::min(it->second, positions[ids[j]].z);
  }
  auto window = [](const std::unordered_map<PlanCell, float, PlanCellHash>& src, const PlanCell& c, int64_t k,
                   bool take_min) {
    float v = take_min ? kInf : -kInf;
    for (int64_t dx = -k; dx <= k; ++dx) {
      for (int64_t dy = -k; dy <= k; ++dy) {
        const auto it = src.find({c.col + dx, c.row + dy});
        // Skipping a missing cell has the effect of the infinities on the dense grid.
        if (it == src.end()) continue;
        v = take_min ? std::min(v, it->second) : std::max(v, it->second);
      }
    }
    return v;
  };
  for (int64_t k : radii) {
    // Copies provide the same keys; the minimum reads `s` and the maximum reads the finished `e`,
    // so neither sees its own output.
    std::unordered_map<PlanCell, float, PlanCellHash> e = s, d = s;
    for (auto& [c, v] : e) v = window(s, c, k, true);
    for (auto& [c, v] : d) v = window(e, c, k, false);
    s = std::move(d);
  }
  std::vector<float> out(ids.size());
  for (size_t j = 0; j < ids.size(); ++j) out[j] = s.at(cell[j]);
  return out;
}

}  // namespace

Status check_candidates_ground(std::span<const Vec3f> positions, std::span<const uint32_t> candidates,
                               const ProgressSink& sink) {
  return check_candidates(positions, candidates, sink);
}

// The square root of the cell cap gives the cells per side, about 5792.6. Two are given up because
// an extent that does not start on a cell border touches extra cells.
double ground_max_dense_extent(double g) {
  const double e = std::sqrt(static_cast<double>(kMaxDenseGroundCells)) * g - 2 * g;
  // A grid size that gives no usable extent yields 0 and leaves the lower bound to the caller.
  return std::isfinite(e) && e > 0 ? e : 0.0;
}

// Windows grow by doubling up to half the window width in cells, rounded up. For g = 0.5 and w =
// 18 the radius is 18 and the list 1, 2, 4, 8, 16, 18. A radius that is itself in the doubling
// list comes twice; opening again with the same window changes nothing.
std::vector<int64_t> opening_radii(double g, double w) {
  const double q = std::ceil(w / g * 0.5);
  // Compared before the cast, because converting a double too large for int64_t is undefined.
  const int64_t r = std::max<int64_t>(
      1, q >= static_cast<double>(kMaxOpeningRadius) ? kMaxOpeningRadius : static_cast<int64_t>(q));
  std::vector<int64_t> radii;
  for (int64_t k : {1, 2, 4, 8, 16, 32}) {
    if (k <= r) radii.push_back(k);
  }
  radii.push_back(r);
  return radii;
}

std::vector<float> opened_surface_at(std::span<const Vec3f> positions, std::span<const uint32_t> ids,
                                     double g, double w) {
  FreshVector<PlanCell> cell(ids.size());
  tbb::parallel_for(tbb::blocked_range<size_t>(0, ids.size(), 4096),
                    [&](const tbb::blocked_range<size_t>& r) {
                      for (size_t j = r.begin(); j != r.end(); ++j) {
                        const Vec3f& p = positions[ids[j]];
                        // Floor, not truncation, keeps cells equally wide across zero: −0.3 with
                        // 0.5 m cells falls in cell −1, not 0.
                        cell[j] = {saturating_floor(p.x / g), saturating_floor(p.y / g)};
                      }
                    });
  using Box = std::pair<PlanCell, PlanCell>;
  auto join = [](const Box& a, const Box& b) {
    return Box{{std::min(a.first.col, b.first.col), std::min(a.first.row, b.first.row)},
               {std::max(a.second.col, b.second.col), std::max(a.second.row, b.second.row)}};
  };
  // The starting box is inverted, so joining it with a real cell gives that cell.
  const auto [lo, hi] = tbb::parallel_reduce(
      tbb::blocked_range<size_t>(0, cell.size(), 4096), Box{{INT64_MAX, INT64_MAX}, {INT64_MIN, INT64_MIN}},
      [&](const tbb::blocked_range<size_t>& r, Box b) {
        for (size_t j = r.begin(); j != r.end(); ++j) b = join(b, {cell[j], cell[j]});
        return b;
      },
      join);
  const std::vector<int64_t> radii = opening_radii(g, w);
  // Subtracted as unsigned because the signed difference may overflow; the wider type holds the
  // count when the span fills 64 bits.
  const UInt128 cols =
      static_cast<UInt128>(static_cast<uint64_t>(hi.col) - static_cast<uint64_t>(lo.col)) + 1;
  const UInt128 rows =
      static_cast<UInt128>(static_cast<uint64_t>(hi.row) - static_cast<uint64_t>(lo.row)) + 1;
  if (cols * rows <= kMaxDenseGroundCells) {
    return open_dense(positions, ids, cell, lo, static_cast<size_t>(cols), static_cast<size_t>(rows), radii);
  }
  return open_sparse(positions, ids, cell, radii);
}

namespace {

// flags[j] = 1 when candidate j stands at least h above the opened surface at its cell.
bool mark_above(std::span<const Vec3f> positions, std::span<const uint32_t> candidates,
                const std::vector<float>& surface, double h, const ProgressSink& sink,
                std::vector<uint8_t>& flags) {
  return detail::parallel_flags(candidates.size(), kMarkEvery, sink, flags, [&](size_t j) {
    // Reaching the limit exactly counts as above. The result of the whole loop is false when the
    // sink cancels.
    return static_cast<double>(positions[candidates[j]].z) - static_cast<double>(surface[j]) >= h;
  });
}

}  // namespace

// The allowed height is the rise of the slope across one window plus the threshold: s = 0.15, w =
// 20 and t = 0.5 give 3.5 m.
MarkResult find_non_ground(std::span<const Vec3f> positions, std::span<const uint32_t> candidates, double g,
                           double s, double w, double t, const ProgressSink& sink) {
  if (!valid_settings(g, s, w, t)) return Error{kGroundParamText};
  if (Status st = check_candidates_ground(positions, candidates, sink); !st) return st.err();
  if (candidates.empty()) return std::vector<uint32_t>{};
  const std::vector<float> surface = opened_surface_at(positions, candidates, g, w);
  std::vector<uint8_t> flags;
  if (!mark_above(positions, candidates, surface, s * w + t, sink, flags)) return Error{kCancelledText};
  return detail::flagged(candidates, flags);
}

// `noise_marks` must be ascending, since it is searched by bisection and merged below. The result
// holds the noise as well as the non-ground points.
MarkResult ground_tile_pipeline(std::span<const Vec3f> positions, std::span<const uint32_t> tile,
                                std::vector<uint32_t> noise_marks, const FilterParams& params,
                                const ProgressSink& sink) {
  // Noise is left out before the surface is built, because a single point far below the ground
  // would pull its cell down and make true ground look too high.
  const std::vector<uint32_t> kept = detail::ids_where(tile, tile.size(), [&](size_t j) {
    return !std::binary_search(noise_marks.begin(), noise_marks.end(), tile[j]);
  });
  const double g = params.grid_size, w = params.ground_window, t = params.ground_threshold;
  // Both runs of the ground filter open the same surface (same g and w): it is opened once
  // and judged with the user's slope, then with the lenient one.
  if (!valid_settings(g, params.ground_slope, w, t)) return Error{kGroundParamText};
  if (Status st = check_candidates_ground(positions, kept, sink); !st) return st.err();
  std::vector<float> surface;
  if (!kept.empty()) surface = opened_surface_at(positions, kept, g, w);
  std::vector<uint8_t> strict_marked, lenient_marked;
  if (!mark_above(positions, kept, surface, params.ground_slope * w + t, sink, strict_marked))
    return Error{kCancelledText};
  // The second run's entry check would pass on the same input; its progress call remains.
  if (!sink(0, 0)) return Error{kCancelledText};
  if (!mark_above(positions, kept, surface, kLenientGroundSlope * w + t, sink, lenient_marked))
    return Error{kCancelledText};
  // Frees the surface before the slope pass allocates, to keep the peak of a tile down.
  std::vector<float>().swap(surface);

  // The slope pass gets copies parallel to `kept`, with the marks inverted into ground flags, so
  // its answer is indexed by place in `kept` and not by cloud id.
  FreshVector<Vec3f> local(kept.size());
  FreshVector<uint8_t> strict_ground(kept.size()), lenient_ground(kept.size());
  tbb::parallel_for(tbb::blocked_range<size_t>(0, kept.size(), 16384),
                    [&](const tbb::blocked_range<size_t>& r) {
                      for (size_t j = r.begin(); j != r.end(); ++j) {
                        local[j] = positions[kept[j]];
                        strict_ground[j] = !strict_marked[j];
                        lenient_ground[j] = !lenient_marked[j];
                      }
                    });
  Result<std::vector<uint8_t>> reclaimed = slope_pass(local, strict_ground, lenient_ground);
  if (!reclaimed) return reclaimed.err();
  // Both lists ascend (the tile does, and so do the noise marks), and they are disjoint:
  // one merge in place of a sort.
  const std::vector<uint32_t> non_ground =
      detail::ids_where(kept, kept.size(), [&](size_t j) { return strict_marked[j] && !(*reclaimed)[j]; });
  std::vector<uint32_t> out(noise_marks.size() + non_ground.size());
  std::merge(noise_marks.begin(), noise_marks.end(), non_ground.begin(), non_ground.end(), out.begin());
  out.erase(std::unique(out.begin(), out.end()), out.end());
  return out;
}

// Noise comes from the statistical search with fixed settings; an error or a cancel there is
// returned before any surface is opened.
MarkResult ground_tile(std::span<const Vec3f> positions, std::span<const uint32_t> tile,
                       const FilterParams& params, const ProgressSink& sink) {
  MarkResult noise = find_sor_noise(positions, tile, kGroundNoiseK, kGroundNoiseMultiplier, sink);
  if (!noise) return noise;
  return ground_tile_pipeline(positions, tile, std::move(*noise), params, sink);
}

// Differs from ground_tile in the noise step alone, which counts neighbours within a radius using
// the user's settings.
MarkResult auto_ground_tile(std::span<const Vec3f> positions, std::span<const uint32_t> tile,
                            const FilterParams& params, const ProgressSink& sink) {
  MarkResult noise = find_radius_noise(positions, tile, params.noise_radius, params.noise_min_count, sink);
  if (!noise) return noise;
  return ground_tile_pipeline(positions, tile, std::move(*noise), params, sink);
}

}  // namespace zelphar
