/*
 * Sorts the points into a plan grid and decides per cell, from the lowest point in it, whether the
 * cell is wall; points are then marked by their height above that floor. The steps share one
 * Cells: steepness and nearness to ground both need the floors, and growth needs both of them.
 * Small groups are dropped only after growth has joined what belongs together. The optional
 * extension comes last, as it starts from the finished wall cells.
 */
#include "filters/wall.h"

#include <algorithm>
#include <cmath>
#include <deque>
#include <limits>

#include "filters/tool_texts.h"
#include "zelphar/text_format.h"

namespace zelphar {

namespace {

constexpr uint8_t kLowNoiseClass = 7;
// The cell edge is also written out below as the factors 4.0f and 0.25f, so changing it here alone
// would put slopes and grid out of step.
constexpr float kCell = 0.25f;
constexpr float kSteepMin = 1.2f;
constexpr uint32_t kMinLowCount = 8;
constexpr float kBandAbove = 1.0f;
constexpr int kNearGroundReach = 3;
constexpr uint32_t kMaxGrowthStep = 39;
constexpr float kMaxFloorJump = 1.0f;
constexpr size_t kMinWallGroup = 12;
constexpr int kExtensionPasses = 32;
constexpr float kExtensionStep = 0.2f;
constexpr float kExtensionMarkBand = 0.15f;
constexpr float kInf = std::numeric_limits<float>::infinity();

struct Grid {
  size_t cols = 0, rows = 0;
  float x_min = 0, y_max = 0;
  size_t cells() const { return cols * rows; }
  bool inside(ptrdiff_t r, ptrdiff_t c) const {
    return r >= 0 && c >= 0 && static_cast<size_t>(r) < rows && static_cast<size_t>(c) < cols;
  }
  // Row 0 lies at y_max and rows run towards smaller y. An offset of 1.3 from x_min gives 5.2 and
  // so column 5; the clamps hold edge points inside the grid.
  size_t cell_of(const Vec3f& p) const {
    const float fc = std::floor((p.x - x_min) * 4.0f), fr = std::floor((y_max - p.y) * 4.0f);
    const size_t c = fc <= 0 ? 0 : std::min(cols - 1, static_cast<size_t>(std::min(fc, 1e18f)));
    const size_t r = fr <= 0 ? 0 : std::min(rows - 1, static_cast<size_t>(std::min(fr, 1e18f)));
    return r * cols + c;
  }
};

// One entry per grid cell, indexed row * cols + column. An infinite floor means that no point
// outside class 7 fell in the cell; such a cell never becomes steep or wall.
struct Cells {
  std::vector<float> floor, ground_floor, ground_top, tolerance;
  std::vector<uint32_t> low, band;
  std::vector<uint8_t> steep, near_ground, wall;
};

// A cell count for the message: truncated, saturating beyond 64 bits (the single-precision
// width is infinite at the ends of the float range).
uint64_t whole_cells(double v) {
  return v >= 18446744073709551615.0 ? UINT64_MAX : static_cast<uint64_t>(v);
}

Result<Grid> wall_grid(std::span<const Vec3f> positions) {
  float x_min = kInf, x_max = -kInf, y_min = kInf, y_max = -kInf;
  for (const Vec3f& p : positions) {
    x_min = std::min(x_min, p.x), x_max = std::max(x_max, p.x);
    y_min = std::min(y_min, p.y), y_max = std::max(y_max, p.y);
  }
  // The added 1 gives a zero width one column and leaves room for the point at the maximum: a
  // width of 1.3 gives 6.2, so 6 columns. Infinite widths are refused below before any cast to
  // size_t.
  const double cols = static_cast<double>((x_max - x_min) * 4.0f) + 1.0;
  const double rows = static_cast<double>((y_max - y_min) * 4.0f) + 1.0;
  if (cols * rows > kMaxWallCells) {
    return Error{format_text("範囲が広すぎます（{}×{}マス）。範囲を切り出してから使ってください",
                             whole_cells(cols), whole_cells(rows))};
  }
  return Grid{static_cast<size_t>(cols), static_cast<size_t>(rows), x_min, y_max};
}

void cell_statistics(std::span<const Vec3f> pos, std::span<const uint8_t> cls,
                     const std::vector<size_t>& cell, Cells& c) {
  for (size_t i = 0; i < pos.size(); ++i) {
    if (cls[i] == kLowNoiseClass) continue;
    c.floor[cell[i]] = std::min(c.floor[cell[i]], pos[i].z);
    if (cls[i] == 2) {
      c.ground_floor[cell[i]] = std::min(c.ground_floor[cell[i]], pos[i].z);
      c.ground_top[cell[i]] = std::max(c.ground_top[cell[i]], pos[i].z);
    }
  }
}

void steepness_and_counts(const Grid& g, std::span<const Vec3f> pos, std::span<const uint8_t> cls,
                          const std::vector<size_t>& cell, Cells& c) {
  const float diagonal = kCell * std::sqrt(2.0f);
  for (size_t r = 0; r < g.rows; ++r) {
    for (size_t col = 0; col < g.cols; ++col) {
      const size_t k = r * g.cols + col;
      if (!std::isfinite(c.floor[k])) continue;
      float steep = 0;
      for (int dr = -1; dr <= 1; ++dr) {
        for (int dc = -1; dc <= 1; ++dc) {
          if ((!dr && !dc) || !g.inside(static_cast<ptrdiff_t>(r) + dr, static_cast<ptrdiff_t>(col) + dc))
            continue;
          const float nf = c.floor[(r + static_cast<size_t>(dr)) * g.cols + col + static_cast<size_t>(dc)];
          if (!std::isfinite(nf)) continue;
          steep = std::max(steep, std::abs(nf - c.floor[k]) / (dr && dc ? diagonal : kCell));
        }
      }
      // A steeper face spreads its points over more height within one cell, so the band widens
      // with the slope: steepness 2 gives 0.65, and from 4.2 on the cap of 1.2 holds.
      c.tolerance[k] = std::min(0.25f * steep + 0.15f, 1.2f);
      c.steep[k] = steep > kSteepMin;  // counts are checked below
    }
  }
  // Needs the finished tolerances. Class 7 is skipped because its points may lie below the floor
  // or in a cell without one.
  for (size_t i = 0; i < pos.size(); ++i) {
    if (cls[i] == kLowNoiseClass) continue;
    const float d = pos[i].z - c.floor[cell[i]];
    if (d <= c.tolerance[cell[i]]) ++c.low[cell[i]];
    if (d <= c.tolerance[cell[i]] + kBandAbove) ++c.band[cell[i]];
  }
  for (size_t k = 0; k < g.cells(); ++k) {
    // Of the points up to 1.0 above the tolerance, at least 60% must lie within it: with 10 low
    // points, a band of 16 passes (9.6) and 17 fails (10.2).
    c.steep[k] = c.steep[k] && c.low[k] >= kMinLowCount && 0.6 * c.band[k] <= c.low[k];
  }
}

void near_ground(const Grid& g, Cells& c) {
  for (size_t r = 0; r < g.rows; ++r) {
    for (size_t col = 0; col < g.cols; ++col) {
      const size_t k = r * g.cols + col;
      if (!std::isfinite(c.floor[k])) continue;
      bool near = false;
      for (int dr = -kNearGroundReach; dr <= kNearGroundReach && !near; ++dr) {
        for (int dc = -kNearGroundReach; dc <= kNearGroundReach && !near; ++dc) {
          const ptrdiff_t rr = static_cast<ptrdiff_t>(r) + dr, cc = static_cast<ptrdiff_t>(col) + dc;
          if (!g.inside(rr, cc)) continue;
          const size_t n = static_cast<size_t>(rr) * g.cols + static_cast<size_t>(cc);
          if (!std::isfinite(c.ground_floor[n])) continue;
          // The margin is 0.3 in the cell itself, 1.05 one cell away and 2.55 at three. With
          // ground from 10.0 to 10.4 one cell away, floors from 8.95 to 11.45 count as near.
          const float t = static_cast<float>(std::max(std::abs(dr), std::abs(dc))) * 0.25f * 3.0f + 0.3f;
          near = c.ground_floor[n] - t <= c.floor[k] && c.floor[k] <= c.ground_top[n] + t;
        }
      }
      c.near_ground[k] = near;
    }
  }
}

template <class Visit>
void each_neighbour(const Grid& g, size_t k, const Visit& visit) {
  const ptrdiff_t r = static_cast<ptrdiff_t>(k / g.cols), col = static_cast<ptrdiff_t>(k % g.cols);
  for (int dr = -1; dr <= 1; ++dr) {
    for (int dc = -1; dc <= 1; ++dc) {
      if ((dr || dc) && g.inside(r + dr, col + dc))
        visit(static_cast<size_t>(r + dr) * g.cols + static_cast<size_t>(col + dc));
    }
  }
}

// Grows breadth-first from steep cells near ground. Cells that join later need only be steep and
// within 1.0 of the floor they are reached from, so a wall can climb beyond the near-ground
// margin.
void grow_walls(const Grid& g, Cells& c) {
  std::vector<uint32_t> step(g.cells(), 0);
  std::deque<size_t> queue;
  for (size_t k = 0; k < g.cells(); ++k) {
    if (c.steep[k] && c.near_ground[k]) {
      c.wall[k] = 1;
      queue.push_back(k);
    }
  }
  while (!queue.empty()) {
    const size_t k = queue.front();
    queue.pop_front();
    // Cells at step 39 still expand, so growth ends at most 40 cells from a seed.
    if (step[k] > kMaxGrowthStep) continue;
    each_neighbour(g, k, [&](size_t n) {
      if (c.steep[n] && !c.wall[n] && std::abs(c.floor[n] - c.floor[k]) <= kMaxFloorJump) {
        c.wall[n] = 1;
        step[n] = step[k] + 1;
        queue.push_back(n);
      }
    });
  }
}

// Flood fill over the eight neighbours. A group is complete before it is cleared, so clearing it
// during the scan cannot split or shrink another group.
void drop_small_groups(const Grid& g, Cells& c) {
  std::vector<uint8_t> seen(g.cells(), 0);
  std::vector<size_t> group, stack;
  for (size_t k = 0; k < g.cells(); ++k) {
    if (!c.wall[k] || seen[k]) continue;
    group.clear();
    stack.assign(1, k);
    seen[k] = 1;
    while (!stack.empty()) {
      const size_t cur = stack.back();
      stack.pop_back();
      group.push_back(cur);
      each_neighbour(g, cur, [&](size_t n) {
        if (c.wall[n] && !seen[n]) {
          seen[n] = 1;
          stack.push_back(n);
        }
      });
    }
    if (group.size() < kMinWallGroup) {
      for (size_t cell : group) c.wall[cell] = 0;
    }
  }
}

// Grows the ground and wall cells ring by ring over the slopes around them; the cells it
// adds (in no starting set) are returned.
std::vector<uint8_t> extend_edges(const Grid& g, const Cells& c) {
  const size_t n = g.cells();
  std::vector<uint8_t> in_set(n, 0), added(n, 0);
  // origin carries the floor of the starting cell a chain began at, current the cell's own floor.
  // The NAN entries are never compared, as in_set is tested first.
  std::vector<float> origin(n, NAN), current(n, NAN);
  for (size_t k = 0; k < n; ++k) {
    if (std::isfinite(c.ground_floor[k]) || c.wall[k]) {
      in_set[k] = 1;
      origin[k] = current[k] = c.floor[k];
    }
  }
  constexpr int kOrder[8][2] = {{1, 1}, {1, 0}, {1, -1}, {0, 1}, {0, -1}, {-1, 1}, {-1, 0}, {-1, -1}};
  std::vector<std::pair<size_t, float>> joining;
  for (int pass = 1; pass <= kExtensionPasses; ++pass) {
    // The drift allowed from the origin grows by 0.175 a pass, from 0.475 in pass 1 to 5.9 in pass
    // 32, while the step to the neighbour stays limited to 0.2.
    const float allowance = (static_cast<float>(pass) * 0.7f) * 0.25f + 0.3f;
    joining.clear();
    for (size_t k = 0; k < n; ++k) {
      if (in_set[k] || !std::isfinite(c.floor[k])) continue;
      const ptrdiff_t r = static_cast<ptrdiff_t>(k / g.cols), col = static_cast<ptrdiff_t>(k % g.cols);
      for (const auto& o : kOrder) {
        if (!g.inside(r + o[0], col + o[1])) continue;
        const size_t nb = static_cast<size_t>(r + o[0]) * g.cols + static_cast<size_t>(col + o[1]);
        if (in_set[nb] && std::abs(c.floor[k] - current[nb]) <= kExtensionStep &&
            std::abs(c.floor[k] - origin[nb]) <= allowance) {
          // The first fitting neighbour in kOrder decides which origin is inherited, so reordering
          // that table can change what later passes accept.
          joining.emplace_back(k, origin[nb]);
          break;
        }
      }
    }
    if (joining.empty()) break;
    // Joined only after the scan, so that a pass adds a single ring and no cell leans on one that
    // joined in the same pass.
    for (const auto& [k, o] : joining) {
      in_set[k] = 1;
      added[k] = 1;
      origin[k] = o;
      current[k] = c.floor[k];
    }
  }
  return added;
}

}  // namespace

Result<std::vector<uint8_t>> find_wall_ground(std::span<const Vec3f> positions,
                                              std::span<const uint8_t> classes, std::optional<float> limit) {
  if (positions.size() != classes.size()) return Error{kCountMismatchText};
  const size_t n = positions.size();
  if (n == 0) return std::vector<uint8_t>{};
  for (const Vec3f& p : positions) {
    if (!is_finite(p)) return Error{kNotNumberText};
  }
  std::vector<uint8_t> marks(n, 0);
  if (std::all_of(classes.begin(), classes.end(), [](uint8_t c) { return c == kLowNoiseClass; }))
    return marks;
  Result<Grid> grid = wall_grid(positions);
  if (!grid) return grid.err();
  const Grid& g = *grid;
  std::vector<size_t> cell(n);
  for (size_t i = 0; i < n; ++i) cell[i] = g.cell_of(positions[i]);
  Cells c;
  c.floor.assign(g.cells(), kInf);
  c.ground_floor.assign(g.cells(), kInf);
  c.ground_top.assign(g.cells(), -kInf);
  c.tolerance.assign(g.cells(), 0.15f);
  c.low.assign(g.cells(), 0);
  c.band.assign(g.cells(), 0);
  c.steep.assign(g.cells(), 0);
  c.near_ground.assign(g.cells(), 0);
  c.wall.assign(g.cells(), 0);
  cell_statistics(positions, classes, cell, c);
  steepness_and_counts(g, positions, classes, cell, c);
  near_ground(g, c);
  grow_walls(g, c);
  drop_small_groups(g, c);
  for (size_t i = 0; i < n; ++i) {
    marks[i] =
        c.wall[cell[i]] && classes[i] == 1 && positions[i].z - c.floor[cell[i]] <= c.tolerance[cell[i]];
  }
  if (limit) {
    // The limit does not stop the growth, which may run through lower cells; it only decides which
    // added cells have their points marked. Added cells are never wall cells, so the marks set
    // above stay as they are.
    const std::vector<uint8_t> added = extend_edges(g, c);
    for (size_t i = 0; i < n; ++i) {
      const size_t k = cell[i];
      if (added[k] && *limit <= c.floor[k] && classes[i] == 1 &&
          positions[i].z - c.floor[k] <= kExtensionMarkBand) {
        marks[i] = 1;
      }
    }
  }
  return marks;
}

}  // namespace zelphar
