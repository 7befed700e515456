/*
 * Marks floating ground points in two passes over a plan grid of half-metre cells. The points are
 * sorted by cell and height, and the first pass marks what lies above an empty gap within a cell.
 * The second builds a height range per cell from the points left unmarked, joins neighbouring
 * cells of similar height into patches, and marks small patches that stand above their
 * surroundings. The order matters: tree points left in the ranges would raise the cells below
 * them.
 */
#include "filters/floating.h"

#include <tbb/parallel_sort.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "filters/half_metre_grid.h"
#include "filters/noise.h"
#include "filters/tool_texts.h"

namespace zelphar {

namespace {

constexpr float kGroundLayer = 0.3f;
constexpr float kPatchGap = 0.3f;
constexpr size_t kMinSurrounding = 4;
constexpr float kInf = std::numeric_limits<float>::infinity();

using Grid = detail::HalfMetreGrid;

// `order` must be sorted by cell and then by height, since each run of equal keys is read as one
// column from the bottom up.
void tree_pass(std::span<const Vec3f> pos, const std::vector<uint32_t>& order, const std::vector<size_t>& key,
               float gap, std::vector<uint8_t>& marks) {
  for (size_t a = 0; a < order.size();) {
    size_t b = a + 1;
    while (b < order.size() && key[order[b]] == key[order[a]]) ++b;
    auto z = [&](size_t i) { return pos[order[a + i]].z; };
    const size_t m = b - a;
    for (size_t i = 0; i + 2 < m; ++i) {
      // The ground layer is the lowest three successive points within 0.3 m, so a stray low point
      // is passed over. Heights 0.0, 0.1, 0.2, 3.0, 3.1 with a gap of 1 start at 0.0 and mark the
      // last two. A cell of fewer than three points gets no marks.
      if (z(i + 2) - z(i) > kGroundLayer) continue;
      for (size_t j = i + 1; j < m; ++j) {
        if (z(j) - z(j - 1) > gap) {
          for (size_t k = j; k < m; ++k) marks[order[a + k]] = 1;
          break;
        }
      }
      // One layer per cell is enough: had it no gap above it, a higher start would find none
      // either.
      break;
    }
    a = b;
  }
}

struct Patches {
  std::vector<uint32_t> label;             // 0 unassigned
  std::vector<std::vector<size_t>> cells;  // per label − 1, in discovery order
};

Patches find_patches(const Grid& g, const std::vector<float>& low, const std::vector<float>& high) {
  Patches p;
  p.label.assign(low.size(), 0);
  for (size_t k = 0; k < low.size(); ++k) {
    // An empty cell still holds low = +inf and high = −inf, so this test skips it; it keeps label
    // 0.
    if (!(high[k] >= low[k]) || p.label[k]) continue;
    const uint32_t label = static_cast<uint32_t>(p.cells.size() + 1);
    p.label[k] = label;
    g.flood(k, p.cells.emplace_back(), [&](size_t a, size_t b) {
      if (!(high[b] >= low[b]) || p.label[b]) return false;
      // Zero when the two height ranges overlap, else the distance between them: 1.0–1.2 and
      // 1.4–1.6 are 0.2 apart and join.
      const float gap = std::max({low[a] - high[b], low[b] - high[a], 0.0f});
      if (gap > kPatchGap) return false;
      // Labelling within the test makes the cell fail it from now on, so no cell is listed twice.
      p.label[b] = label;
      return true;
    });
  }
  return p;
}

bool is_roof(const Grid& g, const Patches& p, uint32_t label, const std::vector<float>& low,
             const std::vector<float>& high, float diff, double area_max) {
  const std::vector<size_t>& cells = p.cells[label - 1];
  // A cell covers 0.25 m², so 10.3 m² allows trunc(41.2) = 41 cells.
  const double limit = std::trunc(area_max * 4);
  if (static_cast<double>(cells.size()) > limit) return false;
  float lo = kInf, hi = -kInf;
  for (size_t k : cells) lo = std::min(lo, low[k]), hi = std::max(hi, high[k]);
  // These count cell-to-neighbour pairs, so one outside cell may count several times; `around` is
  // reduced to distinct cells before heights are judged.
  uint64_t open = 0, contacts = 0;
  std::vector<size_t> around;
  for (size_t k : cells) {
    const ptrdiff_t r = static_cast<ptrdiff_t>(k / g.cols), c = static_cast<ptrdiff_t>(k % g.cols);
    for (int dr = -1; dr <= 1; ++dr) {
      for (int dc = -1; dc <= 1; ++dc) {
        if (!dr && !dc) continue;
        const ptrdiff_t rr = r + dr, cc = c + dc;
        if (rr < 0 || cc < 0 || rr >= static_cast<ptrdiff_t>(g.rows) ||
            cc >= static_cast<ptrdiff_t>(g.cols)) {
          ++open;
          continue;
        }
        const size_t b = static_cast<size_t>(rr) * g.cols + static_cast<size_t>(cc);
        if (!(high[b] >= low[b])) {
          ++open;
        } else if (p.label[b] != label) {
          ++contacts;
          around.push_back(b);
        }
      }
    }
  }
  std::sort(around.begin(), around.end());
  around.erase(std::unique(around.begin(), around.end()), around.end());
  const uint64_t s = around.size();
  uint64_t lower = 0, higher = 0;
  for (size_t b : around) {
    lower += high[b] < lo - diff;
    higher += low[b] > hi + diff;
  }
  // Shares in whole numbers: at most 30% of the contacts open, at least 70% of the surrounding
  // cells lower, at most 10% higher. With 10 surrounding cells, 7 must be lower and 1 may be
  // higher.
  return s >= kMinSurrounding && 10 * open <= 3 * (contacts + open) && 10 * lower >= 7 * s &&
         10 * higher <= s;
}

}  // namespace

Result<std::vector<uint8_t>> find_floating_ground(std::span<const Vec3f> ground, float tree_layer_gap,
                                                  float roof_height_diff, double roof_area_max) {
  const size_t n = ground.size();
  if (n == 0) return std::vector<uint8_t>{};
  // Written as negations so that NaN is refused too.
  if (!(tree_layer_gap > 0) || !(roof_height_diff > 0) || !(roof_area_max >= 0)) return Error{kSettingsText};
  for (const Vec3f& p : ground)
    if (!std::isfinite(p.z)) return Error{kNotNumberText};
  const Result<Grid> grid = detail::half_metre_grid_over(ground, kMaxFloatingCells);
  if (!grid) return grid.err();
  const Grid& g = *grid;
  std::vector<size_t> key(n);
  for (size_t i = 0; i < n; ++i) key[i] = g.key(ground[i]);
  std::vector<uint32_t> order(n);
  for (uint32_t i = 0; i < n; ++i) order[i] = i;
  // Equal heights fall back to the index, which makes the order, and so the marks, repeatable
  // under a parallel sort.
  tbb::parallel_sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) {
    if (key[a] != key[b]) return key[a] < key[b];
    const int32_t za = float_order_key(ground[a].z), zb = float_order_key(ground[b].z);
    return za != zb ? za < zb : a < b;
  });
  std::vector<uint8_t> marks(n, 0);
  tree_pass(ground, order, key, tree_layer_gap, marks);

  std::vector<float> low(g.cols * g.rows, kInf), high(g.cols * g.rows, -kInf);
  for (size_t i = 0; i < n; ++i) {
    if (marks[i]) continue;
    low[key[i]] = std::min(low[key[i]], ground[i].z);
    high[key[i]] = std::max(high[key[i]], ground[i].z);
  }
  const Patches patches = find_patches(g, low, high);
  // Slot 0 belongs to cells without a patch and stays 0.
  std::vector<uint8_t> roof(patches.cells.size() + 1, 0);
  for (uint32_t label = 1; label <= patches.cells.size(); ++label) {
    roof[label] = is_roof(g, patches, label, low, high, roof_height_diff, roof_area_max);
  }
  for (size_t i = 0; i < n; ++i) {
    if (!marks[i] && roof[patches.label[key[i]]]) marks[i] = 1;
  }
  return marks;
}

}  // namespace zelphar
