/*
 * Finds points to add to a strict ground classification on sloping terrain. Lenient-only points
 * near the triangulated strict surface become candidates, and those connected to a large steep
 * area are reclaimed. Two further steps extend the result: add_bridged fills gaps between settled
 * points, and add_refined adds bottom-layer points next to ground with enough relief. Each step
 * reads the strict flags together with the marks left by the step before, so their order matters.
 * The returned bytes mark additions only, never strict points. Grids are dense where the box is
 * small for its point count; otherwise several steps sort their points by cell instead.
 */
#include "filters/slope.h"

#include <tbb/parallel_invoke.h>
#include <tbb/parallel_reduce.h>
#include <tbb/parallel_sort.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <deque>
#include <limits>
#include <map>
#include <numbers>
#include <unordered_map>

#include "base/parallel.h"
#include "filters/cell_index.h"
#include "filters/filter_loop.h"
#include "filters/noise.h"
#include "filters/slope_strips.h"
#include "filters/tool_texts.h"
#include "zelphar/index_list.h"
#include "zelphar/triangulation.h"

namespace zelphar {

namespace {

constexpr double kLowestCellScale = 2.0;    // 0.5 m cells
constexpr double kTriangleCellScale = 0.5;  // 2 m cells
constexpr int64_t kMaxTriangleCellSpan = 50;
constexpr double kCandidateBand = 1.0;
// This is an edge in metres and divides, while the two cell scales above are cells per metre and
// multiply.
constexpr double kSlopeCell = 3.0;
constexpr size_t kMinSlopeCellPoints = 8;
constexpr float kSteepAngle = 15.0f;
constexpr size_t kMinSteepComponent = 12;
constexpr int32_t kMaxSteepDistance = 5;
// A difference of half-metre column numbers: 41 leaves at most 40 columns between two settled
// ones, about 20 m.
constexpr size_t kMaxBridgeGap = 41;
constexpr float kBridgeStep = 0.85f;
constexpr float kBridgeLowBand = 0.15f;
constexpr uint32_t kMinBridgeVotes = 2;
constexpr float kLayerStep = 0.3f;
constexpr float kMinRangeSpan = 0.3f;
constexpr float kFineBand = 0.15f;
constexpr double kDegPerRad = 57.29577951308232;
constexpr float kInf = std::numeric_limits<float>::infinity();
// Grids over the point box are dense while they cost no more than a few cells per point.
constexpr double kDenseCellsPerPoint = 4.0;
// Lets small clouds use dense grids as well: 1000 points may have up to 69536 cells.
constexpr double kDenseCellsFloor = 65536.0;

// Truncation of a non-negative real to a cell number, saturating.
uint64_t cell_u(double v) {
  // The negated test also sends NaN to 0. The next limit is 2^64, beyond which the conversion to
  // an integer would be undefined.
  if (!(v > 0)) return 0;
  if (v >= 1.8446744073709552e19) return UINT64_MAX;
  return static_cast<uint64_t>(v);
}

// f(i) for every point, in parallel; for loops whose iterations are independent.
template <class F>
void each_point(size_t n, const F& f) {
  tbb::parallel_for(tbb::blocked_range<size_t>(0, n, 4096), [&](const tbb::blocked_range<size_t>& r) {
    for (size_t i = r.begin(); i != r.end(); ++i) f(i);
  });
}

// A plan rectangle. Reductions start from an inverted one (+inf minima, -inf maxima), which leaves
// whatever it is joined with unchanged. The bridge step uses the same type for its turned u and v
// axes.
struct Bounds {
  double x_min, y_min, x_max, y_max;
};

Bounds join_bounds(const Bounds& a, const Bounds& b) {
  return {std::min(a.x_min, b.x_min), std::min(a.y_min, b.y_min), std::max(a.x_max, b.x_max),
          std::max(a.y_max, b.y_max)};
}

// One coordinate of the tile's points, read in place: a float widens to a double exactly,
// so no copy is needed to compute in doubles.
template <class T, float Vec3f::*Axis>
struct Coordinate {
  std::span<const Vec3f> v;
  T operator[](size_t i) const { return static_cast<T>(v[i].*Axis); }
};

// Three views of one position array, which must outlive this object. All cell numbers below are
// counted from the corner of box, so box must be filled before any of them is computed.
struct Points {
  Coordinate<double, &Vec3f::x> x;
  Coordinate<double, &Vec3f::y> y;
  Coordinate<float, &Vec3f::z> z;
  Bounds box{};
  size_t size() const { return z.v.size(); }
};

struct Grid {
  size_t rows = 0, cols = 0;
  size_t cells() const { return rows * cols; }
};

// Every dimension finite and within the cap, and the cell count too.
bool grid_fits(double rows, double cols, double rows_total, double cols_total) {
  if (!(std::isfinite(rows) && std::isfinite(cols))) return false;
  if (rows > kMaxSlopeGridCells || cols > kMaxSlopeGridCells) return false;
  // Multiplied as doubles, so a huge grid is refused here instead of wrapping round as an integer.
  return rows_total * cols_total <= kMaxSlopeGridCells;
}

// A box 10.3 m wide gets floor(10.3) + 2 = 12 columns; its rightmost point falls in column 10,
// which leaves one spare column at the edge.
Result<Grid> metre_grid(const Bounds& b) {
  const double rows = std::floor(b.y_max - b.y_min) + 2, cols = std::floor(b.x_max - b.x_min) + 2;
  if (!grid_fits(rows, cols, rows, cols)) return Error{kTooWideText};
  return Grid{static_cast<size_t>(rows), static_cast<size_t>(cols)};
}

size_t metre_cell(const Points& p, size_t i, const Grid& g) {
  return static_cast<size_t>(cell_u(p.y[i] - p.box.y_min)) * g.cols +
         static_cast<size_t>(cell_u(p.x[i] - p.box.x_min));
}

// --- triangulated lowest strict surface ---------------------------------------------

// Triangle numbers per 2 m cell, in compressed rows over the cells the kept triangles touch.
// The triangles keep their corners' numbers, not copies of the corners.
struct TinLookup {
  // A cell k lists its triangles in numbers from start[k] up to, but not including, start[k + 1].
  // Rows and columns count from row0 and col0, which are cell numbers in absolute coordinates, not
  // relative to the point box. An empty start means that there is no surface.
  FreshVector<Vec3d> corners;
  std::vector<TriangleIndices> triangles;
  int64_t row0 = 0, col0 = 0;
  uint64_t rows = 0, cols = 0;
  std::vector<uint32_t> start;  // rows·cols + 1
  IndexList numbers;
};

constexpr uint64_t kMaxTinLookupCells = uint64_t{1} << 26;

// Cells of a grid over the point box, as a real number (rows × columns, no border).
double box_cells(const Bounds& b, double scale) {
  // Kept as a double because the box may be too wide for an integer cell count; the caller
  // compares it with the limit before converting anything.
  return (std::floor((b.y_max - b.y_min) * scale) + 1) * (std::floor((b.x_max - b.x_min) * scale) + 1);
}

// A grid of cells over the point box is dense while it costs a few cells per point.
bool dense_enough(double cells, size_t n) {
  // The second limit keeps cell numbers within 32 bits and leaves room for one extra bucket number
  // after the last cell.
  return cells <= kDenseCellsPerPoint * static_cast<double>(n) + kDenseCellsFloor && cells < 4294967295.0;
}

struct LowestPoints {
  FreshVector<Vec3d> points;       // by (row, column)
  FreshVector<uint64_t> row, col;  // of the 0.5 m cells
};

// One point per 0.5 m cell, in cell order: the first strict point of the cell unless a later
// one lies strictly lower.
LowestPoints lowest_strict_points(const Points& p, std::span<const uint8_t> strict) {
  const size_t n = p.size();
  LowestPoints out;
  auto row_of = [&](size_t i) { return cell_u((p.y[i] - p.box.y_min) * kLowestCellScale); };
  auto col_of = [&](size_t i) { return cell_u((p.x[i] - p.box.x_min) * kLowestCellScale); };
  auto emit = [&](uint32_t i) {
    out.points.push_back({p.x[i], p.y[i], double{p.z[i]}});
    out.row.push_back(row_of(i));
    out.col.push_back(col_of(i));
  };
  if (dense_enough(box_cells(p.box, kLowestCellScale), n)) {
    const size_t cols = static_cast<size_t>(cell_u((p.box.x_max - p.box.x_min) * kLowestCellScale)) + 1;
    const size_t rows = static_cast<size_t>(cell_u((p.box.y_max - p.box.y_min) * kLowestCellScale)) + 1;
    // Per cell the least (height, index): lowest, the first of equal heights (−0 equals +0).
    FreshVector<uint64_t> best(rows * cols);
    // All ones stands for an empty cell. A finite height cannot produce that key, so it is also
    // the right start value for a minimum.
    each_point(best.size(), [&](size_t k) { best[k] = UINT64_MAX; });
    tbb::parallel_for(tbb::blocked_range<size_t>(0, n, 4096), [&](const tbb::blocked_range<size_t>& r) {
      for (size_t i = r.begin(); i != r.end(); ++i) {
        if (!strict[i]) continue;
        const size_t k = static_cast<size_t>(row_of(i)) * cols + static_cast<size_t>(col_of(i));
        // Without this, a later -0 would beat an earlier +0 in the bit order, while the sorted
        // path below treats the two as equal.
        const float z = p.z[i] == 0 ? 0.0f : p.z[i];
        // Height goes in the upper half and index in the lower, so one integer minimum settles
        // both. Flipping the sign bit turns the signed order into an unsigned one: -1.0 gives
        // 0x407FFFFF and 1.0 gives 0xBF800000, so the lower height has the smaller key.
        const uint64_t key = (uint64_t{static_cast<uint32_t>(float_order_key(z)) ^ 0x80000000u} << 32) |
                             static_cast<uint32_t>(i);
        std::atomic_ref<uint64_t> cell(best[k]);
        uint64_t seen = cell.load(std::memory_order_relaxed);
        // A failed exchange reloads seen, so the loop ends as soon as this key is stored or
        // another thread has stored a smaller one. Relaxed order is enough because the cells are
        // read only after the parallel loop has finished.
        while (key < seen && !cell.compare_exchange_weak(seen, key, std::memory_order_relaxed)) {
        }
      }
    });
    const std::vector<uint32_t> occupied =
        parallel_collect_indices(best.size(), [&](size_t k) { return best[k] != UINT64_MAX; });
    const size_t m = occupied.size();
    out.points.resize(m);
    out.row.resize(m);
    out.col.resize(m);
    tbb::parallel_for(tbb::blocked_range<size_t>(0, m, 4096), [&](const tbb::blocked_range<size_t>& r) {
      for (size_t j = r.begin(); j != r.end(); ++j) {
        // The cast drops the height half of the key and leaves the point index.
        const uint32_t i = static_cast<uint32_t>(best[occupied[j]]);
        out.points[j] = {p.x[i], p.y[i], double{p.z[i]}};
        out.row[j] = occupied[j] / cols;
        out.col[j] = occupied[j] % cols;
      }
    });
    return out;
  }
  // For boxes too wide for a dense grid: only strict points get an entry, and after sorting, the
  // first entry of each cell is its lowest point. Both paths choose the same points in the same
  // order.
  struct Entry {
    uint64_t row, col;
    float z;  // numeric order: a later point replaces only a strictly lower one
    uint32_t id;
  };
  std::vector<Entry> e;
  for (size_t i = 0; i < n; ++i) {
    if (strict[i]) e.push_back({row_of(i), col_of(i), p.z[i], static_cast<uint32_t>(i)});
  }
  tbb::parallel_sort(e.begin(), e.end(), [](const Entry& a, const Entry& b) {
    if (a.row != b.row) return a.row < b.row;
    if (a.col != b.col) return a.col < b.col;
    if (a.z != b.z) return a.z < b.z;
    return a.id < b.id;
  });
  for (size_t j = 0; j < e.size(); ++j) {
    if (j == 0 || e[j].row != e[j - 1].row || e[j].col != e[j - 1].col) emit(e[j].id);
  }
  return out;
}

// First and last cell numbers of a triangle's bounding box, both inclusive.
struct TriangleSpan {
  int64_t c0, c1, r0, r1;
};

// Triangulates the lowest points and lists, for each 2 m cell, the triangles whose bounding boxes
// cover it. Fewer than three points, or no triangle left, gives an empty lookup instead of an
// error; tin_height_at then finds no height anywhere, so there are no candidates.
Result<TinLookup> build_tin_lookup(const Points& p, LowestPoints lowest) {
  TinLookup tin;
  if (lowest.points.size() < 3) return tin;
  // Long slivers are left out: one must not fill thousands of cell lists.
  const RowSortedPoints sorted{lowest.points, lowest.row,  lowest.col,
                               p.box.x_min,   p.box.y_min, kLowestCellScale};
  Result<std::vector<TriangleIndices>> faces =
      short_delaunay_triangles(sorted, kMaxTriangleCellSpan, kTriangleCellScale);
  if (!faces) return faces.err();
  const size_t count = faces->size();
  if (count == 0) return tin;
  // The cell numbers serve only the triangulation. Swapping with an empty vector frees their
  // memory before the lookup is built.
  FreshVector<uint64_t>().swap(lowest.row);
  FreshVector<uint64_t>().swap(lowest.col);
  tin.corners = std::move(lowest.points);
  tin.triangles = std::move(*faces);
  FreshVector<TriangleSpan> spans(count);  // every entry written below
  tbb::parallel_for(tbb::blocked_range<size_t>(0, count, 4096), [&](const tbb::blocked_range<size_t>& r) {
    for (size_t f = r.begin(); f != r.end(); ++f) {
      const TriangleIndices& t = tin.triangles[f];
      const Vec3d &a = tin.corners[t[0]], &b = tin.corners[t[1]], &c = tin.corners[t[2]];
      // The box may cover cells that the triangle itself misses. That only lengthens their lists,
      // since tin_height_at tests each triangle exactly.
      spans[f] = {saturating_floor(std::min({a.x, b.x, c.x}) * kTriangleCellScale),
                  saturating_floor(std::max({a.x, b.x, c.x}) * kTriangleCellScale),
                  saturating_floor(std::min({a.y, b.y, c.y}) * kTriangleCellScale),
                  saturating_floor(std::max({a.y, b.y, c.y}) * kTriangleCellScale)};
    }
  });
  auto join = [](const TriangleSpan& a, const TriangleSpan& b) {
    return TriangleSpan{std::min(a.c0, b.c0), std::max(a.c1, b.c1), std::min(a.r0, b.r0),
                        std::max(a.r1, b.r1)};
  };
  const TriangleSpan all = tbb::parallel_reduce(
      tbb::blocked_range<size_t>(0, count, 4096), TriangleSpan{INT64_MAX, INT64_MIN, INT64_MAX, INT64_MIN},
      [&](const tbb::blocked_range<size_t>& r, TriangleSpan b) {
        for (size_t f = r.begin(); f != r.end(); ++f) b = join(b, spans[f]);
        return b;
      },
      join);
  const int64_t rmin = all.r0, rmax = all.r1, cmin = all.c0, cmax = all.c1;
  // The product of two 64-bit extents may not fit in 64 bits, so it is compared with the cap in
  // 128 bits before it sizes an array.
  const UInt128 cells =
      (UInt128(static_cast<uint64_t>(rmax - rmin)) + 1) * (UInt128(static_cast<uint64_t>(cmax - cmin)) + 1);
  if (cells > kMaxTinLookupCells) return Error{kTooWideText};
  tin.row0 = rmin, tin.col0 = cmin;
  tin.rows = static_cast<uint64_t>(rmax - rmin) + 1, tin.cols = static_cast<uint64_t>(cmax - cmin) + 1;
  tin.start.assign(static_cast<size_t>(cells) + 1, 0);
  auto each_cell = [&](const TriangleSpan& sp, auto&& f) {
    for (int64_t r = sp.r0; r <= sp.r1; ++r) {
      for (int64_t c = sp.c0; c <= sp.c1; ++c)
        f(static_cast<uint64_t>(r - rmin) * tin.cols + static_cast<uint64_t>(c - cmin));
    }
  };
  // Counted and placed on all cores; each cell's list is then put in triangle order, which
  // decides the triangle a point on a shared edge takes its height from.
  each_point(count, [&](size_t f) {
    each_cell(spans[f], [&](uint64_t k) {
      // Counts go one slot to the right so that the running sum turns them into start offsets:
      // cells with 2, 0 and 3 triangles give 0, 2, 0, 3 and then 0, 2, 2, 5. The increment is
      // atomic because triangles handled on different threads share cells.
      std::atomic_ref<uint32_t>(tin.start[k + 1]).fetch_add(1, std::memory_order_relaxed);
    });
  });
  for (size_t k = 1; k < tin.start.size(); ++k) tin.start[k] += tin.start[k - 1];
  tin.numbers.resize(tin.start.back());
  // A second copy of the offsets serves as write positions. Each fetch_add hands out one slot,
  // while start itself stays as the final table.
  IndexList next(tin.start.begin(), tin.start.end() - 1);
  each_point(count, [&](size_t f) {
    each_cell(spans[f], [&](uint64_t k) {
      const uint32_t at = std::atomic_ref<uint32_t>(next[k]).fetch_add(1, std::memory_order_relaxed);
      tin.numbers[at] = static_cast<uint32_t>(f);
    });
  });
  tbb::parallel_for(tbb::blocked_range<size_t>(0, tin.start.size() - 1, 1024),
                    [&](const tbb::blocked_range<size_t>& r) {
                      for (size_t k = r.begin(); k != r.end(); ++k)
                        std::sort(tin.numbers.begin() + tin.start[k], tin.numbers.begin() + tin.start[k + 1]);
                    });
  return tin;
}

// Interpolates the surface height at a plan position, or returns nothing outside the kept
// triangles. The cell number must be computed from the same absolute coordinates and scale as in
// build_tin_lookup. The first containing triangle in the cell's list decides.
std::optional<double> tin_height_at(const TinLookup& tin, double x, double y) {
  if (tin.start.empty()) return std::nullopt;
  const int64_t r = saturating_floor(y * kTriangleCellScale), c = saturating_floor(x * kTriangleCellScale);
  // Must come before the subtraction: a cell left of or below the grid would turn into a huge
  // unsigned offset.
  if (r < tin.row0 || c < tin.col0) return std::nullopt;
  const uint64_t rr = static_cast<uint64_t>(r) - static_cast<uint64_t>(tin.row0);
  const uint64_t cc = static_cast<uint64_t>(c) - static_cast<uint64_t>(tin.col0);
  if (rr >= tin.rows || cc >= tin.cols) return std::nullopt;
  const uint64_t k = rr * tin.cols + cc;
  for (uint32_t j = tin.start[k]; j < tin.start[k + 1]; ++j) {
    const TriangleIndices& t = tin.triangles[tin.numbers[j]];
    const Vec3d &a = tin.corners[t[0]], &b = tin.corners[t[1]], &c = tin.corners[t[2]];
    const double det = (a.y - c.y) * (c.x - b.x) + (a.x - c.x) * (b.y - c.y);
    // The determinant is twice the signed plan area. A triangle this thin has no usable weights,
    // and dividing by it would blow them up.
    if (std::abs(det) < 1e-12) continue;
    const double l0 = ((c.x - b.x) * (y - c.y) + (b.y - c.y) * (x - c.x)) / det;
    const double l1 = ((a.x - c.x) * (y - c.y) + (c.y - a.y) * (x - c.x)) / det;
    const double l2 = 1 - l0 - l1;
    // The weights say how near the point is to each corner: 0.25, 0.25 and 0.5 with heights 10, 12
    // and 14 give 12.5. The small negative tolerance keeps a point on a shared edge from being
    // rejected by both triangles through rounding.
    if (l0 >= -1e-9 && l1 >= -1e-9 && l2 >= -1e-9) return l0 * a.z + l1 * b.z + l2 * c.z;
  }
  return std::nullopt;
}

// --- steep patches -------------------------------------------------------------------

FreshVector<float> slope_angles(const Points& p, std::span<const uint8_t> either) {
  // The E points grouped by slope cell, ascending within a cell; runs of at least 8 points.
  const size_t n = p.size();
  // Each run is a half-open range in ids holding the points of one 3 m cell. Both branches below
  // fill these two lists in the same form, so the plane fit does not depend on which was taken.
  IndexList ids;
  std::vector<std::pair<size_t, size_t>> runs;
  auto row_of = [&](size_t i) { return cell_u((p.y[i] - p.box.y_min) / kSlopeCell); };
  auto col_of = [&](size_t i) { return cell_u((p.x[i] - p.box.x_min) / kSlopeCell); };
  if (dense_enough(box_cells(p.box, 1.0 / kSlopeCell), n)) {
    const size_t cols = static_cast<size_t>(cell_u((p.box.x_max - p.box.x_min) / kSlopeCell)) + 1;
    const size_t rows = static_cast<size_t>(cell_u((p.box.y_max - p.box.y_min) / kSlopeCell)) + 1;
    // The other points go to one bucket past the cells, which no run reads.
    const size_t cells = rows * cols;
    IndexList cell(n);
    tbb::parallel_for(tbb::blocked_range<size_t>(0, n, 4096), [&](const tbb::blocked_range<size_t>& r) {
      for (size_t i = r.begin(); i != r.end(); ++i)
        cell[i] = either[i] ? static_cast<uint32_t>(static_cast<size_t>(row_of(i)) * cols +
                                                    static_cast<size_t>(col_of(i)))
                            : static_cast<uint32_t>(cells);
    });
    std::vector<uint32_t> start;
    bucket_in_order(std::span<const uint32_t>(cell), cells + 1, start, ids);
    for (size_t k = 0; k < cells; ++k) {
      if (start[k + 1] - start[k] >= kMinSlopeCellPoints) runs.emplace_back(start[k], start[k + 1]);
    }
  } else {
    struct Entry {
      uint64_t row, col;
      uint32_t id;
    };
    std::vector<Entry> e;
    for (size_t i = 0; i < n; ++i) {
      if (either[i]) e.push_back({row_of(i), col_of(i), static_cast<uint32_t>(i)});
    }
    tbb::parallel_sort(e.begin(), e.end(), [](const Entry& a, const Entry& b) {
      if (a.row != b.row) return a.row < b.row;
      if (a.col != b.col) return a.col < b.col;
      return a.id < b.id;
    });
    ids.resize(e.size());
    // Runs one step past the last entry to close the final group, which has no following cell to
    // end it.
    for (size_t j = 0, begin = 0; j <= e.size(); ++j) {
      if (j == e.size() || (j > begin && (e[j].row != e[begin].row || e[j].col != e[begin].col))) {
        if (j - begin >= kMinSlopeCellPoints) runs.emplace_back(begin, j);
        begin = j;
      }
      if (j < e.size()) ids[j] = e[j].id;
    }
  }
  FreshVector<float> angle(p.size());
  // Points in cells with too few points, or without a usable plane, keep 0 and therefore never
  // count as steep.
  each_point(angle.size(), [&](size_t i) { angle[i] = 0.0f; });
  // Runs share no points, so the parallel writes to angle do not collide.
  tbb::parallel_for(size_t{0}, runs.size(), [&](size_t c) {
    const std::span<const uint32_t> pts(ids.data() + runs[c].first, runs[c].second - runs[c].first);
    double mx = 0, my = 0, mz = 0;
    for (uint32_t i : pts) {
      mx += p.x[i];
      my += p.y[i];
      mz += p.z[i];
    }
    const double count = static_cast<double>(pts.size());
    mx /= count;
    my /= count;
    mz /= count;
    double sxx = 0, syy = 0, sxy = 0, sxz = 0, syz = 0;
    for (uint32_t i : pts) {
      // Measuring from the mean removes the plane's constant term, which leaves a 2 × 2 system for
      // the two slopes, and keeps the sums small when coordinates are large.
      const double dx = p.x[i] - mx, dy = p.y[i] - my, dz = double{p.z[i]} - mz;
      sxx += dx * dx;
      syy += dy * dy;
      sxy += dx * dy;
      sxz += dx * dz;
      syz += dy * dz;
    }
    const double det = sxx * syy - sxy * sxy;
    // The determinant vanishes when the points lie on one line in plan; the tilt across that line
    // is then undetermined.
    if (std::abs(det) < 1e-9) return;
    const double a = (syy * sxz - sxy * syz) / det, b = (sxx * syz - sxy * sxz) / det;
    // The length of the gradient is the tangent of the steepest angle: slopes of 0.3 and 0.4 give
    // 0.5, or about 26.6 degrees. The steep limit of 15 degrees corresponds to a gradient of about
    // 0.27.
    const float deg = static_cast<float>(std::atan(std::sqrt(a * a + b * b)) * kDegPerRad);
    for (uint32_t i : pts) angle[i] = deg;
  });
  return angle;
}

// Distance (0..5) of each metre cell from a large steep component through candidate cells; −1 none.
std::vector<int32_t> steep_distances(const Grid& g, const std::vector<uint8_t>& a_cell,
                                     const std::vector<uint8_t>& b_cell) {
  // Works in two stages. Steep cells are first joined into components through all eight neighbours
  // and counted; then a breadth-first search spreads through candidate cells from all large
  // components at once. Diagonal steps count as one, like straight ones.
  const size_t n = g.cells();
  std::vector<uint32_t> component(n, 0);
  // Label 0 means not labelled yet. The dummy first entry lets labels, which start at 1, index
  // this list directly.
  std::vector<size_t> component_size(1, 0);
  std::deque<size_t> queue;
  auto neighbours = [&](size_t c, auto&& visit) {
    const ptrdiff_t r = static_cast<ptrdiff_t>(c / g.cols), col = static_cast<ptrdiff_t>(c % g.cols);
    const ptrdiff_t rows = static_cast<ptrdiff_t>(g.rows), cols = static_cast<ptrdiff_t>(g.cols);
    for (ptrdiff_t rr = r - 1; rr <= r + 1; ++rr) {
      for (ptrdiff_t cc = col - 1; cc <= col + 1; ++cc) {
        if ((rr == r && cc == col) || rr < 0 || cc < 0 || rr >= rows || cc >= cols) continue;
        visit(static_cast<size_t>(rr * cols + cc));
      }
    }
  };
  for (size_t c = 0; c < n; ++c) {
    if (!b_cell[c] || component[c]) continue;
    const uint32_t label = static_cast<uint32_t>(component_size.size());
    component_size.push_back(0);
    // Labelled on entering the queue, so each cell is queued and counted once.
    component[c] = label;
    queue.push_back(c);
    while (!queue.empty()) {
      const size_t cur = queue.front();
      queue.pop_front();
      ++component_size[label];
      neighbours(cur, [&](size_t nb) {
        if (b_cell[nb] && !component[nb]) {
          component[nb] = label;
          queue.push_back(nb);
        }
      });
    }
  }
  std::vector<int32_t> dist(n, -1);
  for (size_t c = 0; c < n; ++c) {
    // A component of 11 cells starts nothing. Its cells can still be reached as candidate cells
    // from a larger one.
    if (b_cell[c] && component_size[component[c]] >= kMinSteepComponent) {
      dist[c] = 0;
      queue.push_back(c);
    }
  }
  while (!queue.empty()) {
    const size_t cur = queue.front();
    queue.pop_front();
    // Cells at distance 5 keep their value but are not expanded. The queue serves cells in order
    // of distance, so the first value written to a cell is its shortest.
    if (dist[cur] >= kMaxSteepDistance) continue;
    neighbours(cur, [&](size_t nb) {
      if (a_cell[nb] && dist[nb] < 0) {
        dist[nb] = dist[cur] + 1;
        queue.push_back(nb);
      }
    });
  }
  return dist;
}

// --- bridges ---------------------------------------------------------------------------

// The working lists of one direction's votes, kept for the next direction: each of them
// faulted in and handed back once rather than four times.
struct BridgeScratch {
  IndexList row, col, ids;
  std::vector<uint32_t> start;
};

Status add_bridge_votes(const Points& p, std::span<const uint8_t> settled, double theta,
                        std::span<uint32_t> votes, BridgeScratch& scratch) {
  // Looks along one direction for unsettled stretches between settled ground. The plan is turned
  // by theta and cut into strips 1 m wide, each divided into half-metre columns. A gap is bridged
  // when the lowest unsettled points step across it from one settled column to the next without a
  // large jump. A point gets at most one vote per call, so its total counts directions.
  const size_t n = p.size();
  const double ct = std::cos(theta), st = std::sin(theta);
  // The turned coordinates are worked out twice rather than stored: two fewer arrays of
  // doubles to fill and fault in, and the same values both times.
  auto u = [&](size_t i) { return p.x[i] * ct + p.y[i] * st; };
  auto v = [&](size_t i) { return -p.x[i] * st + p.y[i] * ct; };
  const Bounds uv = tbb::parallel_reduce(
      tbb::blocked_range<size_t>(0, n, 4096), Bounds{INFINITY, INFINITY, -INFINITY, -INFINITY},
      [&](const tbb::blocked_range<size_t>& r, Bounds b) {
        for (size_t i = r.begin(); i != r.end(); ++i) {
          const double ui = u(i), vi = v(i);
          b = {std::min(b.x_min, ui), std::min(b.y_min, vi), std::max(b.x_max, ui), std::max(b.y_max, vi)};
        }
        return b;
      },
      join_bounds);
  const double u_min = uv.x_min, u_max = uv.x_max, v_min = uv.y_min, v_max = uv.y_max;
  const double rows_d = std::floor(v_max - v_min) + 2, cols_d = std::floor((u_max - u_min) * 2) + 2;
  if (!grid_fits(rows_d, cols_d, rows_d, cols_d)) return Error{kTooWideText};
  const size_t rows = static_cast<size_t>(rows_d);
  // Each row is a strip of its own: points are bucketed by row (index order kept) and
  // every row is judged over just its own columns.
  IndexList &row = scratch.row, &col = scratch.col, &ids = scratch.ids;
  std::vector<uint32_t>& start = scratch.start;
  row.resize(n);
  col.resize(n);
  tbb::parallel_for(tbb::blocked_range<size_t>(0, n, 4096), [&](const tbb::blocked_range<size_t>& r) {
    for (size_t i = r.begin(); i != r.end(); ++i) {
      row[i] = static_cast<uint32_t>(cell_u(v(i) - v_min));
      col[i] = static_cast<uint32_t>(cell_u((u(i) - u_min) * 2));
    }
  });
  bucket_in_order(std::span<const uint32_t>(row), rows, start, ids);
  tbb::parallel_for(tbb::blocked_range<size_t>(0, rows, 8), [&](const tbb::blocked_range<size_t>& range) {
    std::vector<float> sum, lowest;
    std::vector<uint32_t> count;
    std::vector<uint8_t> bridge;
    for (size_t r = range.begin(); r != range.end(); ++r) {
      const std::span<const uint32_t> pts(ids.data() + start[r], start[r + 1] - start[r]);
      if (pts.empty()) continue;
      uint32_t c0 = UINT32_MAX, c1 = 0;
      // Columns are numbered from the first one used in this strip, so the work lists cover only
      // its own extent and not the whole grid.
      for (uint32_t i : pts) c0 = std::min(c0, col[i]), c1 = std::max(c1, col[i]);
      const size_t width = c1 - c0 + 1;
      sum.assign(width, 0.0f);
      lowest.assign(width, kInf);
      count.assign(width, 0);
      bridge.assign(width, 0);
      for (uint32_t i : pts) {
        const size_t c = col[i] - c0;
        // Settled points supply the mean height of a column and the others its lowest height. A
        // column with any settled point acts as an end of a gap, never as part of one.
        if (settled[i]) {
          sum[c] += p.z[i];
          ++count[c];
        } else {
          lowest[c] = std::min(lowest[c], p.z[i]);
        }
      }
      auto mean = [&](size_t c) { return sum[c] / static_cast<float>(count[c]); };
      bool have_prev = false;
      size_t prev = 0;
      for (size_t c = 0; c < width; ++c) {
        if (!count[c]) continue;
        // A difference of 2 means that one column lies between. Neighbouring settled columns have
        // nothing to bridge, and lowest[c - 1] below relies on there being at least one column in
        // the gap.
        if (have_prev && c - prev >= 2 && c - prev <= kMaxBridgeGap) {
          float chain = mean(prev);
          bool ok = true;
          // With a settled mean of 10.0 at column 4, lowest points of 10.4 and 10.9 in columns 5
          // and 6, and a mean of 10.5 at column 7, the steps are 0.4, 0.5 and 0.4 m. All are
          // within 0.85, so columns 5 and 6 are bridged. A column without points still holds
          // infinity and breaks the chain.
          for (size_t k = prev + 1; k < c && ok; ++k) {
            ok = std::isfinite(lowest[k]) && std::abs(lowest[k] - chain) <= kBridgeStep;
            chain = lowest[k];
          }
          // Closes the chain on the far side, so that a gradual climb onto a roof or canopy does
          // not count unless it comes down to ground level again.
          ok = ok && std::abs(mean(c) - lowest[c - 1]) <= kBridgeStep;
          if (ok)
            std::fill(bridge.begin() + static_cast<std::ptrdiff_t>(prev + 1),
                      bridge.begin() + static_cast<std::ptrdiff_t>(c), uint8_t{1});
        }
        have_prev = true;
        prev = c;
      }
      for (uint32_t i : pts) {
        const size_t c = col[i] - c0;
        // Only points close to the column's lowest one get the vote, not what stands above it.
        // Each point belongs to one strip and each strip to one task, so the plain increment needs
        // no atomic.
        if (!settled[i] && bridge[c] && p.z[i] <= lowest[c] + kBridgeLowBand) ++votes[i];
      }
    }
  });
  return {};
}

// --- masks near reclaimed points and the lowest layer ----------------------------------

Result<FreshVector<uint8_t>> slope_cell_mask(const Points& p, std::span<const uint8_t> mask) {
  // Tells for each point whether its metre cell lies within three cells of a cell that holds a
  // masked point, diagonals included.
  Result<Grid> grid = metre_grid(p.box);
  if (!grid) return grid.err();
  const Grid& g = *grid;
  std::vector<uint8_t> set(g.cells(), 0);
  each_point(p.size(), [&](size_t i) {
    // Several points may set the same cell at once. They all store 1, so only the access has to be
    // atomic, not its order.
    if (mask[i]) std::atomic_ref<uint8_t>(set[metre_cell(p, i, g)]).store(1, std::memory_order_relaxed);
  });
  // Three growths by the 3 × 3 block, each cell reading its block in the previous pass.
  std::vector<uint8_t> copy;
  // One marked cell at row 10, column 10 ends as the block of rows and columns 7 to 13, unless the
  // grid edge cuts it. Reading the copy limits each pass to one cell of growth and lets rows run
  // in parallel.
  for (int pass = 0; pass < 3; ++pass) {
    copy = set;
    tbb::parallel_for(tbb::blocked_range<size_t>(0, g.rows, 16), [&](const tbb::blocked_range<size_t>& rr) {
      for (size_t r = rr.begin(); r != rr.end(); ++r) {
        const size_t r0 = r ? r - 1 : 0, r1 = std::min(r + 1, g.rows - 1);
        for (size_t c = 0; c < g.cols; ++c) {
          const size_t c0 = c ? c - 1 : 0, c1 = std::min(c + 1, g.cols - 1);
          uint8_t any = 0;
          for (size_t y = r0; y <= r1; ++y) {
            for (size_t x = c0; x <= c1; ++x) any |= copy[y * g.cols + x];
          }
          set[r * g.cols + c] = any;
        }
      }
    });
  }
  FreshVector<uint8_t> out(p.size());
  each_point(p.size(), [&](size_t i) { out[i] = set[metre_cell(p, i, g)]; });
  return out;
}

// The lowest and highest M heights of the range cells within one cell of each point's
// own (lo, hi; +inf and -inf when none). The border keeps every point's block inside.
size_t range_row(const Points& p, size_t i) {
  // Half-metre cells, shifted by one for the border row.
  return cell_u((p.y[i] - p.box.y_min) * 2) + 1;
}
size_t range_col(const Points& p, size_t i) {
  return cell_u((p.x[i] - p.box.x_min) * 2) + 1;
}

// On a dense grid, by a row pass and a column pass over the 3 × 3 block.
void dense_range(const Points& p, std::span<const uint8_t> m, size_t rows, size_t cols,
                 FreshVector<float>& lo, FreshVector<float>& hi) {
  const size_t n = p.size();
  // A dense grid has fewer than 2^32 cells.
  FreshVector<uint32_t> cell(n);
  tbb::parallel_for(tbb::blocked_range<size_t>(0, n, 4096), [&](const tbb::blocked_range<size_t>& r) {
    for (size_t i = r.begin(); i != r.end(); ++i)
      cell[i] = static_cast<uint32_t>(range_row(p, i) * cols + range_col(p, i));
  });
  FreshVector<float> low(rows * cols), high(rows * cols);
  each_point(low.size(), [&](size_t k) {
    low[k] = kInf;
    high[k] = -kInf;
  });
  // Lowest and highest by compare-and-swap; the order only decides between −0 and +0,
  // which the range tests cannot tell apart.
  each_point(n, [&](size_t i) {
    if (!m[i]) return;
    const float z = p.z[i];
    std::atomic_ref<float> l(low[cell[i]]), h(high[cell[i]]);
    // The same compare-and-swap minimum as in lowest_strict_points, but on the float itself: a
    // failed exchange refreshes seen, and the loop stops once z is no longer lower.
    for (float seen = l.load(std::memory_order_relaxed);
         z < seen && !l.compare_exchange_weak(seen, z, std::memory_order_relaxed);) {
    }
    for (float seen = h.load(std::memory_order_relaxed);
         z > seen && !h.compare_exchange_weak(seen, z, std::memory_order_relaxed);) {
    }
  });
  // The minimum of a 3 × 3 block is the minimum of its three row minima. Storing the row results
  // first leaves three reads per point instead of nine; the same holds for the maximum.
  FreshVector<float> row_low(rows * cols), row_high(rows * cols);
  tbb::parallel_for(tbb::blocked_range<size_t>(0, rows, 16), [&](const tbb::blocked_range<size_t>& rr) {
    for (size_t r = rr.begin(); r != rr.end(); ++r) {
      const size_t o = r * cols;
      for (size_t c = 0; c < cols; ++c) {
        const size_t a = c ? c - 1 : 0, b = std::min(c + 1, cols - 1);
        float l = low[o + a], h = high[o + a];
        for (size_t k = a + 1; k <= b; ++k) l = std::min(l, low[o + k]), h = std::max(h, high[o + k]);
        row_low[o + c] = l;
        row_high[o + c] = h;
      }
    }
  });
  lo.resize(n);
  hi.resize(n);
  tbb::parallel_for(tbb::blocked_range<size_t>(0, n, 4096), [&](const tbb::blocked_range<size_t>& r) {
    for (size_t i = r.begin(); i != r.end(); ++i) {
      const size_t c = cell[i];
      // The border rows keep c - cols and c + cols inside the arrays, even for points on the edge
      // of the box.
      lo[i] = std::min({row_low[c - cols], row_low[c], row_low[c + cols]});
      hi[i] = std::max({row_high[c - cols], row_high[c], row_high[c + cols]});
    }
  });
}

// Over the occupied cells only, sorted by cell, for boxes far larger than their points.
void sparse_range(const Points& p, std::span<const uint8_t> m, FreshVector<float>& lo,
                  FreshVector<float>& hi) {
  struct RangeCell {
    uint64_t row, col;
    float low, high;
  };
  const size_t n = p.size();
  std::vector<RangeCell> occupied;
  for (size_t i = 0; i < n; ++i) {
    if (m[i]) occupied.push_back({range_row(p, i), range_col(p, i), p.z[i], p.z[i]});
  }
  auto before = [](const RangeCell& a, const RangeCell& e) {
    return a.row != e.row ? a.row < e.row : a.col < e.col;
  };
  tbb::parallel_sort(occupied.begin(), occupied.end(), before);
  // Merges equal cells in place. The write position kept never passes the read position j, so no
  // unread entry is overwritten.
  size_t kept = 0;
  for (size_t j = 0; j < occupied.size(); ++j) {
    if (kept && occupied[kept - 1].row == occupied[j].row && occupied[kept - 1].col == occupied[j].col) {
      occupied[kept - 1].low = std::min(occupied[kept - 1].low, occupied[j].low);
      occupied[kept - 1].high = std::max(occupied[kept - 1].high, occupied[j].high);
    } else {
      occupied[kept++] = occupied[j];
    }
  }
  occupied.resize(kept);
  lo.assign(n, kInf);
  hi.assign(n, -kInf);
  tbb::parallel_for(size_t{0}, n, [&](size_t i) {
    const uint64_t row = range_row(p, i), col = range_col(p, i);
    for (uint64_t r = row - 1; r <= row + 1; ++r) {
      // Starts the search at the left neighbour. The border offset makes row and col at least 1,
      // so neither subtraction wraps. Cells are unique after merging, so at most three entries are
      // read per row.
      const RangeCell key{r, col - 1, 0, 0};
      for (auto it = std::lower_bound(occupied.begin(), occupied.end(), key, before);
           it != occupied.end() && it->row == r && it->col <= col + 1; ++it) {
        lo[i] = std::min(lo[i], it->low);
        hi[i] = std::max(hi[i], it->high);
      }
    }
  });
}

// The width c₀₂ of the layer cells, when it fits the cap.
std::optional<uint64_t> layer_columns(const Bounds& b) {
  // A box 10 m wide gives 50 + 2 = 52 columns. The test is negated so that a NaN width is refused
  // too.
  const double c02_d = std::floor((b.x_max - b.x_min) / 0.2) + 2;
  if (!(std::isfinite(c02_d) && c02_d <= kMaxSlopeGridCells)) return std::nullopt;
  return static_cast<uint64_t>(c02_d);
}

// 1 for the points of the bottom layer of their 0.2 m column. Depends on the positions
// only, so it can run beside the triangulation.
FreshVector<uint8_t> lowest_layer_flags(const Points& p, uint64_t c02) {
  // Sorts the points by column and height and follows each column upwards until the first gap
  // above 0.3 m. Heights 1.0, 1.2, 1.45 and 2.0 have gaps of 0.2, 0.25 and 0.55, so the first
  // three are flagged and everything from 2.0 up is not.
  const Bounds& b = p.box;
  const size_t n = p.size();
  struct LayerEntry {
    uint64_t cell;
    int32_t zkey;
    uint32_t id;
  };
  std::vector<LayerEntry> order(n);
  tbb::parallel_for(tbb::blocked_range<size_t>(0, n, 4096), [&](const tbb::blocked_range<size_t>& r) {
    for (size_t i = r.begin(); i != r.end(); ++i) {
      order[i] = {cell_u((p.y[i] - b.y_min) / 0.2) * c02 + cell_u((p.x[i] - b.x_min) / 0.2),
                  float_order_key(p.z[i]), static_cast<uint32_t>(i)};
    }
  });
  tbb::parallel_sort(order.begin(), order.end(), [](const LayerEntry& a, const LayerEntry& e) {
    if (a.cell != e.cell) return a.cell < e.cell;
    if (a.zkey != e.zkey) return a.zkey < e.zkey;
    return a.id < e.id;
  });
  FreshVector<uint8_t> layer(n);  // every point lies in one column and is written once
  auto starts_column = [&](size_t j) { return j == 0 || order[j - 1].cell != order[j].cell; };
  // Each column's chain runs upwards on its own: a block takes the columns that start in it.
  tbb::parallel_for(tbb::blocked_range<size_t>(0, n, 4096), [&](const tbb::blocked_range<size_t>& r) {
    // A block skips the tail of a column that began before it, and below runs past its own end to
    // finish the last column it started. So each column is handled from bottom to top by one task.
    size_t j = r.begin();
    while (j < r.end() && !starts_column(j)) ++j;
    if (j == r.end()) return;  // inside a column an earlier block runs
    for (; j < n && (j < r.end() || !starts_column(j)); ++j) {
      const uint32_t i = order[j].id;
      if (starts_column(j)) {
        layer[i] = 1;
      } else {
        const uint32_t below = order[j - 1].id;
        // Needs the flag of the point below, which the same task has just written. Once one flag
        // is 0, all higher points in the column get 0.
        layer[i] = layer[below] && !(p.z[i] - p.z[below] > kLayerStep);
      }
    }
  });
  return layer;
}

// `layer` holds the lowest-layer flags when the layer cells fit the cap.
Result<FreshVector<uint8_t>> slope_refine(const Points& p, std::span<const uint8_t> m,
                                          std::span<const uint8_t> layer) {
  // Picks points outside m that lie in the bottom layer, fall within the height range of the m
  // points around them, and have no m point well below them in their own 0.1 m cell. All grid
  // sizes are checked before any grid is built.
  const Bounds& b = p.box;
  const double rows_d = std::floor((b.y_max - b.y_min) * 2) + 2,
               cols_d = std::floor((b.x_max - b.x_min) * 2) + 2;
  if (!grid_fits(rows_d, cols_d, rows_d + 2, cols_d + 2)) return Error{kTooWideText};
  // Returns before layer is read; survey_points leaves it empty in exactly this case.
  if (!layer_columns(b)) return Error{kTooWideText};
  const double c01_d = std::floor((b.x_max - b.x_min) / 0.1) + 2;
  if (!(std::isfinite(c01_d) && c01_d <= kMaxSlopeGridCells)) return Error{kTooWideText};
  const uint64_t c01 = static_cast<uint64_t>(c01_d);
  const size_t n = p.size();

  FreshVector<float> lo, hi;
  if (dense_enough((rows_d + 2) * (cols_d + 2), n)) {
    dense_range(p, m, static_cast<size_t>(rows_d) + 2, static_cast<size_t>(cols_d) + 2, lo, hi);
  } else {
    sparse_range(p, m, lo, hi);
  }

  auto fine_cell = [&](size_t i) {
    return cell_u((p.y[i] - b.y_min) / 0.1) * c01 + cell_u((p.x[i] - b.x_min) / 0.1);
  };
  const std::vector<uint32_t> in_m = parallel_collect_indices(n, [&](size_t i) { return m[i] != 0; });
  struct FineCell {
    uint64_t cell;
    float low;  // the lowest M height
    // Sorting by height within a cell puts the lowest entry first, and the std::unique below keeps
    // the first of each cell.
    bool operator<(const FineCell& o) const { return cell != o.cell ? cell < o.cell : low < o.low; }
  };
  FreshVector<FineCell> fine(in_m.size());  // by cell
  each_point(in_m.size(), [&](size_t j) { fine[j] = {fine_cell(in_m[j]), p.z[in_m[j]]}; });
  tbb::parallel_sort(fine.begin(), fine.end());
  fine.erase(std::unique(fine.begin(), fine.end(),
                         [](const FineCell& a, const FineCell& e) { return a.cell == e.cell; }),
             fine.end());
  FreshVector<uint8_t> out(n);
  each_point(n, [&](size_t i) {
    out[i] = 0;
    if (m[i] || !layer[i]) return;
    const float l = lo[i], h = hi[i], z = p.z[i];
    // Without m points nearby, l is +inf and h is -inf, so the test fails. Around ground from 2.0
    // to 2.4 m a point at 2.1 passes; where the ground varies by only 0.1 m nothing is added,
    // however well it fits.
    if (!(l <= z && z <= h && h - l >= kMinRangeSpan)) return;
    const uint64_t key = fine_cell(i);
    const auto it = std::lower_bound(fine.begin(), fine.end(), key,
                                     [](const FineCell& f, uint64_t k) { return f.cell < k; });
    // A point at 2.30 is left out when its fine cell has ground at 2.10, since that is below 2.15;
    // it is then taken to stand on that ground. A fine cell without ground raises no objection.
    if (it == fine.end() || it->cell != key || it->low >= z - kFineBand) out[i] = 1;
  });
  return out;
}

// The coordinates with their plan bounds.
Points flat_points(std::span<const Vec3f> positions) {
  const size_t n = positions.size();
  Points p{{positions}, {positions}, {positions}};
  p.box = tbb::parallel_reduce(
      tbb::blocked_range<size_t>(0, n, 4096), Bounds{INFINITY, INFINITY, -INFINITY, -INFINITY},
      [&](const tbb::blocked_range<size_t>& r, Bounds b) {
        // Each point joins as a box of zero size, so one function serves both the points and the
        // partial results.
        for (size_t i = r.begin(); i != r.end(); ++i) b = join_bounds(b, {p.x[i], p.y[i], p.x[i], p.y[i]});
        return b;
      },
      join_bounds);
  return p;
}

// What the later steps read: the surface of the strict ground, each point's slope angle
// and the lowest-layer flags (empty when the layer cells do not fit).
struct Survey {
  TinLookup tin;
  FreshVector<float> angle;
  FreshVector<uint8_t> layer;
};

// The triangulation runs on one core; the steps that need no candidates run beside it.
Result<Survey> survey_points(const Points& p, std::span<const uint8_t> strict,
                             std::span<const uint8_t> lenient) {
  const size_t n = p.size();
  FreshVector<uint8_t> either(n);
  each_point(n, [&](size_t i) { either[i] = strict[i] || lenient[i]; });
  Result<TinLookup> tin = TinLookup{};
  Survey survey;
  const std::optional<uint64_t> c02 = layer_columns(p.box);
  // The two tasks write different objects, tin and survey, and only read the points and flags. The
  // error of the first is therefore looked at only after both have ended.
  tbb::parallel_invoke([&] { tin = build_tin_lookup(p, lowest_strict_points(p, strict)); },
                       [&] {
                         survey.angle = slope_angles(p, either);
                         if (c02) survey.layer = lowest_layer_flags(p, *c02);
                       });
  if (!tin) return tin.err();
  survey.tin = std::move(*tin);
  return survey;
}

// Lenient-only ground close to the strict ground's surface.
FreshVector<uint8_t> candidates_near_surface(const Points& p, const TinLookup& tin,
                                             std::span<const uint8_t> strict,
                                             std::span<const uint8_t> lenient) {
  FreshVector<uint8_t> candidate(p.size());
  each_point(p.size(), [&](size_t i) {
    candidate[i] = 0;
    if (!(lenient[i] && !strict[i])) return;
    const std::optional<double> h = tin_height_at(tin, p.x[i], p.y[i]);
    // The band reaches 1 m above and below the surface. Where there is no surface, the point is
    // not a candidate.
    candidate[i] = h && std::abs(double{p.z[i]} - *h) <= kCandidateBand;
  });
  return candidate;
}

// The candidates in metre cells that reach a steep candidate cell.
Result<std::vector<uint8_t>> reclaim_near_steep(const Points& p, std::span<const uint8_t> candidate,
                                                std::span<const float> angle) {
  // Reduces the candidates to metre cells: a_cell marks cells with any candidate, b_cell those
  // with at least one on a steep slope, so steep cells are always candidate cells too. Every
  // candidate in a reached cell is taken, whatever its own angle.
  const size_t n = p.size();
  Result<Grid> grid = metre_grid(p.box);
  if (!grid) return grid.err();
  FreshVector<uint32_t> cell(n);
  each_point(n, [&](size_t i) { cell[i] = static_cast<uint32_t>(metre_cell(p, i, *grid)); });
  std::vector<uint8_t> a_cell(grid->cells(), 0), b_cell(grid->cells(), 0);
  each_point(n, [&](size_t i) {
    if (!candidate[i]) return;
    std::atomic_ref<uint8_t>(a_cell[cell[i]]).store(1, std::memory_order_relaxed);
    if (angle[i] >= kSteepAngle)
      std::atomic_ref<uint8_t>(b_cell[cell[i]]).store(1, std::memory_order_relaxed);
  });
  const std::vector<int32_t> dist = steep_distances(*grid, a_cell, b_cell);
  std::vector<uint8_t> reclaimed(n, 0);
  each_point(n, [&](size_t i) { reclaimed[i] = candidate[i] && dist[cell[i]] >= 0; });
  return reclaimed;
}

// Points that settled ground surrounds in enough directions, near a slope cell.
Status add_bridged(const Points& p, std::span<const uint8_t> strict, std::vector<uint8_t>& reclaimed) {
  const size_t n = p.size();
  // A snapshot taken before voting, so all four directions judge the same ground and their order
  // does not matter.
  FreshVector<uint8_t> settled(n);
  each_point(n, [&](size_t i) { settled[i] = strict[i] || reclaimed[i]; });
  FreshVector<uint32_t> votes(n);
  each_point(n, [&](size_t i) { votes[i] = 0; });
  {
    // The inner scope frees the working lists before the metre grid of the mask is allocated.
    BridgeScratch scratch;
    // Four directions over half a turn are enough, since a strip at theta plus 180 degrees holds
    // the same gap read backwards.
    for (double theta : {0.0, std::numbers::pi / 4, std::numbers::pi / 2, 3 * std::numbers::pi / 4}) {
      if (Status s = add_bridge_votes(p, settled, theta, votes, scratch); !s) return s;
    }
  }
  // Built from the reclaimed points alone, so strict ground by itself does not open an area to
  // bridging. It is finished before the loop below changes reclaimed, so points added there do not
  // attract others.
  Result<FreshVector<uint8_t>> near = slope_cell_mask(p, reclaimed);
  if (!near) return near.err();
  each_point(n, [&](size_t i) {
    if (votes[i] >= kMinBridgeVotes && (*near)[i] == 1) reclaimed[i] = 1;
  });
  return {};
}

// Lowest-layer points just above the final ground.
Status add_refined(const Points& p, std::span<const uint8_t> strict, std::span<const uint8_t> layer,
                   std::vector<uint8_t>& reclaimed) {
  const size_t n = p.size();
  // Built after add_bridged, so the height ranges and fine cells include the bridged points.
  FreshVector<uint8_t> final_ground(n);
  each_point(n, [&](size_t i) { final_ground[i] = strict[i] || reclaimed[i]; });
  Result<FreshVector<uint8_t>> refined = slope_refine(p, final_ground, layer);
  if (!refined) return refined.err();
  each_point(n, [&](size_t i) { reclaimed[i] = reclaimed[i] || (*refined)[i]; });
  return {};
}

}  // namespace

Result<std::vector<uint8_t>> slope_pass(std::span<const Vec3f> positions, std::span<const uint8_t> strict,
                                        std::span<const uint8_t> lenient) {
  const size_t n = positions.size();
  if (strict.size() != n || lenient.size() != n) return Error{kCountMismatchText};
  if (n == 0) return std::vector<uint8_t>{};
  // A NaN or infinity in one coordinate would spoil the bounds from which all cell numbers are
  // derived, so it is refused before they are computed.
  const bool all_finite = tbb::parallel_reduce(
      tbb::blocked_range<size_t>(0, n, 1 << 16), true,
      [&](const tbb::blocked_range<size_t>& r, bool ok) {
        for (size_t i = r.begin(); ok && i != r.end(); ++i) ok = is_finite(positions[i]);
        return ok;
      },
      [](bool a, bool b) { return a && b; });
  if (!all_finite) return Error{kNotNumberText};
  // Without strict ground there is no surface to compare with and nothing can be reclaimed, so the
  // answer is all zeros rather than an error.
  if (std::none_of(strict.begin(), strict.end(), [](uint8_t s) { return s != 0; })) {
    return std::vector<uint8_t>(n, 0);
  }
  const Points p = flat_points(positions);
  Result<Survey> survey = survey_points(p, strict, lenient);
  if (!survey) return survey.err();
  const FreshVector<uint8_t> candidate = candidates_near_surface(p, survey->tin, strict, lenient);
  Result<std::vector<uint8_t>> reclaimed = reclaim_near_steep(p, candidate, survey->angle);
  if (!reclaimed) return reclaimed.err();
  if (Status s = add_bridged(p, strict, *reclaimed); !s) return s.err();
  if (Status s = add_refined(p, strict, survey->layer, *reclaimed); !s) return s.err();
  return reclaimed;
}

}  // namespace zelphar
