#include "filters/slope_strips.h"

#include <tbb/parallel_for.h>
#include <tbb/parallel_sort.h>

#include <algorithm>
#include <atomic>
#include <cmath>

#include "filters/cell_index.h"
#include "zelphar/delaunay_cgal.h"

namespace zelphar {

namespace {

// A wide triangulation is cut into this many pieces at most, each of at least kMinPieceCells
// cells of its own each way; fixed by the data, so any thread count gives the same.
constexpr uint64_t kMaxPieces = 12;
constexpr uint64_t kMinPieceCells = 150;
// Extra cells around the own cells of a tile, beyond the reach of any short triangle.
constexpr uint64_t kExtraCells = 2;
// In-circle determinants within this fraction of their magnitude are too close to call.
constexpr double kInCircleTolerance = 1e-10;

struct Span {
  int64_t c0, c1, r0, r1;
};

Span plan_span(const Vec3d& a, const Vec3d& b, const Vec3d& c, double scale) {
  return {saturating_floor(std::min({a.x, b.x, c.x}) * scale),
          saturating_floor(std::max({a.x, b.x, c.x}) * scale),
          saturating_floor(std::min({a.y, b.y, c.y}) * scale),
          saturating_floor(std::max({a.y, b.y, c.y}) * scale)};
}

bool is_short(const Span& s, int64_t max_span) {
  return s.c1 - s.c0 <= max_span && s.r1 - s.r0 <= max_span;
}

// Rotated so that the smallest index comes first; the turning sense stays.
TriangleIndices canonical(TriangleIndices t) {
  const size_t m = t[0] < t[1] ? (t[0] < t[2] ? 0 : 2) : (t[1] < t[2] ? 1 : 2);
  return {t[m], t[(m + 1) % 3], t[(m + 2) % 3]};
}

uint64_t cell_number(double v) {
  if (!(v > 0)) return 0;
  if (v >= 1.8446744073709552e19) return UINT64_MAX;
  return static_cast<uint64_t>(v);
}

enum class InCircle { Outside, Inside, Unsure };

// Where d lies against the circle through a, b, c (counter-clockwise).
InCircle in_circle(const Vec3d& a, const Vec3d& b, const Vec3d& c, const Vec3d& d) {
  const double adx = a.x - d.x, ady = a.y - d.y, bdx = b.x - d.x, bdy = b.y - d.y, cdx = c.x - d.x,
               cdy = c.y - d.y;
  const double al = adx * adx + ady * ady, bl = bdx * bdx + bdy * bdy, cl = cdx * cdx + cdy * cdy;
  const double det =
      al * (bdx * cdy - cdx * bdy) + bl * (cdx * ady - adx * cdy) + cl * (adx * bdy - bdx * ady);
  const double magnitude = al * (std::abs(bdx * cdy) + std::abs(cdx * bdy)) +
                           bl * (std::abs(cdx * ady) + std::abs(adx * cdy)) +
                           cl * (std::abs(adx * bdy) + std::abs(bdx * ady));
  if (!std::isfinite(det) || std::abs(det) <= kInCircleTolerance * magnitude) return InCircle::Unsure;
  return det > 0 ? InCircle::Inside : InCircle::Outside;
}

struct RowIndex {
  std::vector<uint64_t> rows;  // occupied rows, ascending
  std::vector<size_t> begin;   // first point of each, plus the end
};

RowIndex index_rows(const RowSortedPoints& pts) {
  RowIndex ix;
  for (size_t i = 0; i < pts.row.size(); ++i) {
    if (i == 0 || pts.row[i] != pts.row[i - 1]) {
      ix.rows.push_back(pts.row[i]);
      ix.begin.push_back(i);
    }
  }
  ix.begin.push_back(pts.row.size());
  return ix;
}

// Whether the circle through the triangle holds no other point, looked up cell by cell
// over a generous bound of the circle; Unsure when any point is too near its rim.
InCircle circle_is_empty(const RowSortedPoints& pts, const RowIndex& ix, const TriangleIndices& t) {
  const Vec3d &a = pts.points[t[0]], &b = pts.points[t[1]], &c = pts.points[t[2]];
  const double bx = b.x - a.x, by = b.y - a.y, cx = c.x - a.x, cy = c.y - a.y;
  const double d = 2 * (bx * cy - by * cx);
  const double bl = bx * bx + by * by, cl = cx * cx + cy * cy;
  const double ux = (cy * bl - by * cl) / d, uy = (bx * cl - cx * bl) / d;
  const double ox = a.x + ux, oy = a.y + uy;
  const double r = std::sqrt(ux * ux + uy * uy);
  if (!(std::isfinite(ox) && std::isfinite(oy) && std::isfinite(r))) return InCircle::Unsure;
  const double cell = 1.0 / pts.scale;
  const double reach = r * (1 + 1e-6) + 1e-6 * (std::abs(ox) + std::abs(oy)) + cell;
  const uint64_t row_lo = cell_number((oy - reach - pts.y0) * pts.scale);
  const uint64_t row_hi = cell_number((oy + reach - pts.y0) * pts.scale);
  for (auto it = std::lower_bound(ix.rows.begin(), ix.rows.end(), row_lo);
       it != ix.rows.end() && *it <= row_hi; ++it) {
    const size_t k = static_cast<size_t>(it - ix.rows.begin());
    const double band_lo = pts.y0 + static_cast<double>(*it) * cell - cell, band_hi = band_lo + 3 * cell;
    const double dy = oy < band_lo ? band_lo - oy : oy > band_hi ? oy - band_hi : 0.0;
    if (dy > reach) continue;
    const double w = std::sqrt(reach * reach - dy * dy);
    const uint64_t col_lo = cell_number((ox - w - pts.x0) * pts.scale);
    const uint64_t col_hi = cell_number((ox + w - pts.x0) * pts.scale);
    const auto first = pts.col.begin() + static_cast<std::ptrdiff_t>(ix.begin[k]);
    const auto last = pts.col.begin() + static_cast<std::ptrdiff_t>(ix.begin[k + 1]);
    if (col_hi < *first || col_lo > *(last - 1)) continue;  // beside the row, as for slivers on the hull
    for (auto q = std::lower_bound(first, last, col_lo); q != last && *q <= col_hi; ++q) {
      const uint32_t i = static_cast<uint32_t>(q - pts.col.begin());
      if (i == t[0] || i == t[1] || i == t[2]) continue;
      const InCircle where = in_circle(a, b, c, pts.points[i]);
      if (where != InCircle::Outside) return where;
    }
  }
  return InCircle::Outside;
}

Result<std::vector<TriangleIndices>> whole_triangulation(const RowSortedPoints& pts, int64_t max_span,
                                                         double span_scale) {
  std::vector<PlanPoint> plan(pts.points.size());
  for (size_t i = 0; i < plan.size(); ++i) plan[i] = {pts.points[i].x, pts.points[i].y};
  Result<std::vector<TriangleIndices>> faces = delaunay_triangles(plan);
  if (!faces) return faces.err();
  std::vector<TriangleIndices> out;
  for (const TriangleIndices& f : *faces) {
    if (is_short(plan_span(pts.points[f[0]], pts.points[f[1]], pts.points[f[2]], span_scale), max_span))
      out.push_back(canonical(f));
  }
  tbb::parallel_sort(out.begin(), out.end());
  return out;
}

// One axis of the tiling: `pieces` runs of cells from `first`, the last one open-ended. The
// two end pieces read beside their own cells on one side only, so they own `border` cells
// more than the inner ones: every piece then reads about as many cells.
struct TileAxis {
  uint64_t first = 0, count = 1, pieces = 1, border = 0;
  TileAxis(uint64_t first_cell, uint64_t cells, uint64_t piece_count, uint64_t extra)
      : first(first_cell), count(cells), pieces(piece_count) {
    if (pieces > 1 && count > 2 * extra + pieces) border = extra;
  }
  uint64_t width() const { return (count - 2 * border) / pieces; }  // of an inner piece
  uint64_t own_start(uint64_t s) const { return s == 0 ? first : first + border + width() * s; }
  uint64_t piece_of(uint64_t cell) const {
    if (cell < first + border + width()) return 0;
    return std::min((cell - first - border) / width(), pieces - 1);
  }
  // The cells a piece reads: its own widened by `extra` each way.
  uint64_t read_lo(uint64_t s, uint64_t extra) const {
    return own_start(s) > first + extra ? own_start(s) - extra : first;
  }
  uint64_t read_hi(uint64_t s, uint64_t extra) const {  // exclusive; UINT64_MAX: to the end
    if (s + 1 == pieces) return UINT64_MAX;
    const uint64_t hi = own_start(s + 1);
    return hi >= UINT64_MAX - extra ? UINT64_MAX : hi + extra;
  }
};

// As many pieces as strips along the longer side would make (at most kMaxPieces, each at
// least kMinPieceCells cells and wider than the reach), or a few more, laid out to read the
// fewest cells in all: never more than those strips read.
std::pair<uint64_t, uint64_t> choose_tiles(uint64_t rows, uint64_t cols, double reach) {
  auto most = [&](uint64_t cells) {
    if (!(reach < static_cast<double>(cells))) return uint64_t{1};
    return std::max<uint64_t>(1, std::min(kMaxPieces, cells / kMinPieceCells));
  };
  const uint64_t max_y = most(rows), max_x = most(cols), least = std::max(max_y, max_x);
  std::pair<uint64_t, uint64_t> best{1, 1};
  double best_read = INFINITY;
  for (uint64_t ny = 1; ny <= max_y; ++ny) {
    for (uint64_t nx = 1; nx <= max_x && nx * ny <= kMaxPieces; ++nx) {
      if (nx * ny < least) continue;
      const double read = (static_cast<double>(rows) + 2 * reach * static_cast<double>(ny - 1)) *
                          (static_cast<double>(cols) + 2 * reach * static_cast<double>(nx - 1));
      if (read < best_read) {
        best = {ny, nx};
        best_read = read;
      }
    }
  }
  return best;
}

// The tiles' ascending lists as one ascending list, made on all cores: cut into blocks by
// the first corner's number, each block gathered from every list and sorted on its own, in
// place of one sort of the whole.
std::vector<TriangleIndices> merge_sorted(std::span<const std::span<const TriangleIndices>> lists,
                                          size_t points) {
  constexpr size_t kBlockPoints = 4096;
  const size_t blocks = points / kBlockPoints + 1;
  // cut[b * lists + l]: where block b begins in list l.
  std::vector<size_t> cut((blocks + 1) * lists.size());
  tbb::parallel_for(size_t{0}, lists.size(), [&](size_t l) {
    const auto list = lists[l];
    for (size_t b = 0; b <= blocks; ++b) {
      const uint64_t first = static_cast<uint64_t>(b) * kBlockPoints;
      cut[b * lists.size() + l] = static_cast<size_t>(
          std::lower_bound(list.begin(), list.end(), first,
                           [](const TriangleIndices& t, uint64_t v) { return t[0] < v; }) -
          list.begin());
    }
  });
  std::vector<size_t> at(blocks + 1, 0);
  for (size_t b = 0; b < blocks; ++b) {
    at[b + 1] = at[b];
    for (size_t l = 0; l < lists.size(); ++l)
      at[b + 1] += cut[(b + 1) * lists.size() + l] - cut[b * lists.size() + l];
  }
  std::vector<TriangleIndices> all(at[blocks]);
  tbb::parallel_for(size_t{0}, blocks, [&](size_t b) {
    auto out = all.begin() + static_cast<std::ptrdiff_t>(at[b]);
    for (size_t l = 0; l < lists.size(); ++l) {
      const auto list = lists[l];
      out = std::copy(list.begin() + static_cast<std::ptrdiff_t>(cut[b * lists.size() + l]),
                      list.begin() + static_cast<std::ptrdiff_t>(cut[(b + 1) * lists.size() + l]), out);
    }
    std::sort(all.begin() + static_cast<std::ptrdiff_t>(at[b]), out);
  });
  return all;
}

}  // namespace

// Each tile triangulates its own cells and enough cells around them that every short
// triangle whose centroid lies in its own cells has all three corners in its input. Such a
// triangle, globally Delaunay, is Delaunay in the tile too; and a tile triangle whose
// circle holds no point of the whole set is globally Delaunay. So each tile keeps its
// short triangles with the centroid in its own cells whose circles are empty. Square-ish
// tiles read less beside their own cells than strips of the same count.
Result<std::vector<TriangleIndices>> short_delaunay_triangles(const RowSortedPoints& pts, int64_t max_span,
                                                              double span_scale) {
  if (pts.points.size() < 3) return std::vector<TriangleIndices>{};
  if (max_span < 0) return whole_triangulation(pts, max_span, span_scale);
  const uint64_t first_row = pts.row.front(), rows = pts.row.back() - first_row + 1;
  const auto [col_lo, col_hi] = std::minmax_element(pts.col.begin(), pts.col.end());
  const uint64_t first_col = *col_lo, cols = *col_hi - first_col + 1;
  // A short triangle spans less than max_span + 1 span cells each way, and a corner lies
  // at most two thirds of the span from the centroid.
  const double reach = 2.0 / 3.0 * static_cast<double>(max_span + 1) / span_scale * pts.scale;
  // Plain names, not a structured binding: the tile loop's lambda captures them.
  const std::pair<uint64_t, uint64_t> grid = choose_tiles(rows, cols, reach);
  const uint64_t ny = grid.first, nx = grid.second;
  if (ny * nx <= 1) return whole_triangulation(pts, max_span, span_scale);
  const uint64_t extra = static_cast<uint64_t>(std::ceil(reach)) + kExtraCells;
  const TileAxis along_y(first_row, rows, ny, extra), along_x(first_col, cols, nx, extra);
  const RowIndex ix = index_rows(pts);
  const uint64_t tiles = ny * nx;

  std::vector<Result<std::vector<TriangleIndices>>> found(tiles, std::vector<TriangleIndices>{});
  std::atomic<bool> unsure{false};
  tbb::parallel_for(uint64_t{0}, tiles, [&](uint64_t t) {
    const uint64_t ty = t / nx, tx = t % nx;
    const uint64_t r0 = along_y.read_lo(ty, extra), r1 = along_y.read_hi(ty, extra);
    const uint64_t c0 = along_x.read_lo(tx, extra), c1 = along_x.read_hi(tx, extra);
    // The tile's points, row by row: each row is sorted by column.
    std::vector<uint32_t> global;
    for (auto it = std::lower_bound(ix.rows.begin(), ix.rows.end(), r0); it != ix.rows.end() && *it < r1;
         ++it) {
      const size_t k = static_cast<size_t>(it - ix.rows.begin());
      const auto first = pts.col.begin() + static_cast<std::ptrdiff_t>(ix.begin[k]);
      const auto last = pts.col.begin() + static_cast<std::ptrdiff_t>(ix.begin[k + 1]);
      for (auto q = std::lower_bound(first, last, c0); q != last && *q < c1; ++q)
        global.push_back(static_cast<uint32_t>(q - pts.col.begin()));
    }
    std::vector<PlanPoint> plan(global.size());
    for (size_t i = 0; i < global.size(); ++i) plan[i] = {pts.points[global[i]].x, pts.points[global[i]].y};
    Result<std::vector<TriangleIndices>> faces = delaunay_triangles(plan);
    if (!faces) {
      found[t] = faces.err();
      return;
    }
    std::vector<uint8_t> keep(faces->size(), 0);
    tbb::parallel_for(
        tbb::blocked_range<size_t>(0, faces->size(), 1024), [&](const tbb::blocked_range<size_t>& r) {
          for (size_t f = r.begin(); f != r.end(); ++f) {
            TriangleIndices& tri = (*faces)[f];
            for (uint32_t& v : tri) v = global[v];
            const Vec3d &a = pts.points[tri[0]], &b = pts.points[tri[1]], &c = pts.points[tri[2]];
            if (!is_short(plan_span(a, b, c, span_scale), max_span)) continue;
            const double cy = (a.y + b.y + c.y) / 3, cx = (a.x + b.x + c.x) / 3;
            if (along_y.piece_of(cell_number((cy - pts.y0) * pts.scale)) != ty ||
                along_x.piece_of(cell_number((cx - pts.x0) * pts.scale)) != tx)
              continue;
            const InCircle empty = circle_is_empty(pts, ix, tri);
            if (empty == InCircle::Unsure) unsure.store(true, std::memory_order_relaxed);
            keep[f] = empty == InCircle::Outside;
          }
        });
    std::vector<TriangleIndices> out;
    for (size_t f = 0; f < faces->size(); ++f) {
      if (keep[f]) out.push_back(canonical((*faces)[f]));
    }
    std::sort(out.begin(), out.end());
    found[t] = std::move(out);
  });
  for (const auto& f : found) {
    if (!f) return f.err();
  }
  if (unsure.load()) return whole_triangulation(pts, max_span, span_scale);
  std::vector<std::span<const TriangleIndices>> lists;
  for (const auto& f : found) lists.emplace_back(*f);
  return merge_sorted(lists, pts.points.size());
}

}  // namespace zelphar
