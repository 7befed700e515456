/*
 * Finds larger patches of half-metre cells that hold points but no ground, and marks the low
 * non-ground points inside them. The cells are first reduced to flags; hole_patches joins the hole
 * cells, and ringed_by_ground keeps the patches with enough ground around them. The non-ground
 * points of those patches are then sorted by cell and height, so each cell becomes one contiguous
 * group whose base height can be read off directly. The key array ties points to cells throughout,
 * and must come from the same grid as the flags.
 */
#include "filters/review.h"

#include <tbb/parallel_sort.h>

#include <algorithm>
#include <cmath>

#include "filters/half_metre_grid.h"
#include "filters/noise.h"
#include "filters/tool_texts.h"

namespace zelphar {

namespace {

constexpr size_t kMinHoleCells = 80;  // 20 m²
constexpr ptrdiff_t kRing = 4;        // cells, about 2 m
constexpr size_t kBaseLayerPoints = 5;
constexpr float kBaseLayer = 0.3f;
constexpr float kReviewBand = 0.5f;

using Grid = detail::HalfMetreGrid;

std::vector<std::vector<size_t>> hole_patches(const Grid& g, const std::vector<uint8_t>& hole) {
  std::vector<std::vector<size_t>> patches;
  std::vector<uint8_t> seen(hole.size(), 0);
  for (size_t k = 0; k < hole.size(); ++k) {
    if (!hole[k] || seen[k]) continue;
    std::vector<size_t> patch;
    // The start cell is marked here because the callback marks only the cells it accepts.
    seen[k] = 1;
    g.flood(k, patch, [&](size_t, size_t b) {
      if (!hole[b] || seen[b]) return false;
      seen[b] = 1;
      return true;
    });
    if (patch.size() >= kMinHoleCells) patches.push_back(std::move(patch));
  }
  return patches;
}

// At least half of the band of cells within 4 cells around the patch holds ground; cells
// outside the grid count as ring cells without ground.
bool ringed_by_ground(const Grid& g, const std::vector<size_t>& patch, const std::vector<uint8_t>& ground) {
  ptrdiff_t r0 = PTRDIFF_MAX, r1 = PTRDIFF_MIN, c0 = PTRDIFF_MAX, c1 = PTRDIFF_MIN;
  for (size_t k : patch) {
    const ptrdiff_t r = static_cast<ptrdiff_t>(k / g.cols), c = static_cast<ptrdiff_t>(k % g.cols);
    r0 = std::min(r0, r), r1 = std::max(r1, r), c0 = std::min(c0, c), c1 = std::max(c1, c);
  }
  // Widening the window by the ring width also keeps lr - kRing and lc - kRing below from wrapping
  // under zero.
  r0 -= kRing, c0 -= kRing, r1 += kRing, c1 += kRing;
  const size_t w = static_cast<size_t>(c1 - c0 + 1), h = static_cast<size_t>(r1 - r0 + 1);
  std::vector<uint8_t> state(w * h, 0);  // 1 patch, 2 ring
  for (size_t k : patch) {
    state[static_cast<size_t>(static_cast<ptrdiff_t>(k / g.cols) - r0) * w +
          static_cast<size_t>(static_cast<ptrdiff_t>(k % g.cols) - c0)] = 1;
  }
  for (size_t k : patch) {
    const size_t lr = static_cast<size_t>(static_cast<ptrdiff_t>(k / g.cols) - r0);
    const size_t lc = static_cast<size_t>(static_cast<ptrdiff_t>(k % g.cols) - c0);
    for (size_t rr = lr - kRing; rr <= lr + kRing; ++rr) {
      for (size_t cc = lc - kRing; cc <= lc + kRing; ++cc) {
        // Patch cells keep their 1, so only cells outside the patch become ring, including gaps
        // enclosed by it.
        if (state[rr * w + cc] == 0) state[rr * w + cc] = 2;
      }
    }
  }
  uint64_t ring = 0, with_ground = 0;
  for (size_t lr = 0; lr < h; ++lr) {
    for (size_t lc = 0; lc < w; ++lc) {
      if (state[lr * w + lc] != 2) continue;
      ++ring;
      const ptrdiff_t r = static_cast<ptrdiff_t>(lr) + r0, c = static_cast<ptrdiff_t>(lc) + c0;
      if (r >= 0 && c >= 0 && r < static_cast<ptrdiff_t>(g.rows) && c < static_cast<ptrdiff_t>(g.cols)) {
        with_ground += ground[static_cast<size_t>(r) * g.cols + static_cast<size_t>(c)];
      }
    }
  }
  // A ring of 100 cells needs 50 with ground. Doubling the count avoids the rounding of an integer
  // half.
  return ring > 0 && 2 * with_ground >= ring;
}

}  // namespace

Result<std::vector<uint8_t>> find_review_points(std::span<const Vec3f> positions,
                                                std::span<const uint8_t> ground,
                                                std::span<const uint8_t> non_ground) {
  const size_t n = positions.size();
  if (ground.size() != n || non_ground.size() != n) return Error{kCountMismatchText};
  if (n == 0) return std::vector<uint8_t>{};
  const Result<Grid> grid = detail::half_metre_grid_over(positions, kMaxReviewCells);
  if (!grid) return grid.err();
  const Grid& g = *grid;
  const size_t cells = g.cols * g.rows;
  std::vector<size_t> key(n);
  std::vector<uint8_t> occupied(cells, 0), ground_cell(cells, 0), hole(cells, 0), candidate(cells, 0);
  for (size_t i = 0; i < n; ++i) {
    key[i] = g.key(positions[i]);
    occupied[key[i]] = 1;
    if (ground[i]) ground_cell[key[i]] = 1;
  }
  // Cells without points are not holes; they also separate patches.
  for (size_t k = 0; k < cells; ++k) hole[k] = occupied[k] && !ground_cell[k];
  for (const std::vector<size_t>& patch : hole_patches(g, hole)) {
    if (!ringed_by_ground(g, patch, ground_cell)) continue;
    for (size_t k : patch) candidate[k] = 1;
  }
  std::vector<uint32_t> look;
  for (uint32_t i = 0; i < n; ++i) {
    if (non_ground[i] && !ground[i] && candidate[key[i]]) look.push_back(i);
  }
  // The index as last key makes the order complete, so the parallel sort gives the same result on
  // each run.
  tbb::parallel_sort(look.begin(), look.end(), [&](uint32_t a, uint32_t b) {
    if (key[a] != key[b]) return key[a] < key[b];
    const int32_t za = float_order_key(positions[a].z), zb = float_order_key(positions[b].z);
    return za != zb ? za < zb : a < b;
  });
  std::vector<uint8_t> marks(n, 0);
  for (size_t a = 0; a < look.size();) {
    size_t b = a + 1;
    while (b < look.size() && key[look[b]] == key[look[a]]) ++b;
    auto z = [&](size_t i) { return positions[look[a + i]].z; };
    // The base is the bottom of the first layer of five points within 0.3 m, which
    // skips a few stray points below it.
    float base = z(0);
    // For heights 0.0, 1.0, 1.1, 1.15, 1.2, 1.25 the first window spans 1.2 m and fails, the
    // second spans 0.25 m, so the base is 1.0 and the stray at 0.0 stays unmarked. With fewer than
    // five points the loop does not run and the lowest point is the base.
    for (size_t i = 0; i + kBaseLayerPoints - 1 < b - a; ++i) {
      if (z(i + kBaseLayerPoints - 1) - z(i) <= kBaseLayer) {
        base = z(i);
        break;
      }
    }
    for (size_t i = 0; i < b - a; ++i) {
      if (base <= z(i) && z(i) <= base + kReviewBand) marks[look[a + i]] = 1;
    }
    a = b;
  }
  return marks;
}

}  // namespace zelphar
