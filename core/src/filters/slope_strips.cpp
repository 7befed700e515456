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

// A triangulation spread over many rows is cut into this many strips at most, each of at
// least kMinStripRows rows of its own; fixed by the data, so any thread count gives the same.
constexpr uint64_t kMaxStrips = 12;
constexpr uint64_t kMinStripRows = 150;
// Extra rows around the own rows of a strip, beyond the reach of any short triangle.
constexpr uint64_t kStripExtraRows = 2;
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

}  // namespace

// Each strip triangulates its own rows and enough rows around them that every short
// triangle whose centroid lies in its own rows has all three corners in its input. Such a
// triangle, globally Delaunay, is Delaunay in the strip too; and a strip triangle whose
// circle holds no point of the whole set is globally Delaunay. So each strip keeps its
// short triangles with the centroid in its own rows whose circles are empty.
Result<std::vector<TriangleIndices>> short_delaunay_triangles(const RowSortedPoints& pts, int64_t max_span,
                                                              double span_scale) {
  if (pts.points.size() < 3) return std::vector<TriangleIndices>{};
  const uint64_t first_row = pts.row.front(), rows = pts.row.back() - first_row + 1;
  const uint64_t strips = std::min(kMaxStrips, rows / kMinStripRows);
  if (strips <= 1 || max_span < 0) return whole_triangulation(pts, max_span, span_scale);
  // A short triangle spans less than max_span + 1 span cells each way, and a corner lies
  // at most two thirds of the span from the centroid.
  const double reach_rows = 2.0 / 3.0 * static_cast<double>(max_span + 1) / span_scale * pts.scale;
  if (!(reach_rows < static_cast<double>(rows))) return whole_triangulation(pts, max_span, span_scale);
  const uint64_t extra = static_cast<uint64_t>(std::ceil(reach_rows)) + kStripExtraRows;
  const RowIndex ix = index_rows(pts);
  auto own_start = [&](uint64_t s) { return first_row + rows / strips * s; };
  auto strip_of_row = [&](uint64_t row) {
    const uint64_t s = row < first_row ? 0 : (row - first_row) / (rows / strips);
    return std::min(s, strips - 1);
  };
  auto first_at_row = [&](uint64_t row) {
    return static_cast<size_t>(std::lower_bound(pts.row.begin(), pts.row.end(), row) - pts.row.begin());
  };

  std::vector<Result<std::vector<TriangleIndices>>> found(strips, std::vector<TriangleIndices>{});
  std::atomic<bool> unsure{false};
  tbb::parallel_for(uint64_t{0}, strips, [&](uint64_t s) {
    const uint64_t lo = own_start(s), hi = s + 1 == strips ? UINT64_MAX : own_start(s + 1);
    const size_t begin = first_at_row(lo > first_row + extra ? lo - extra : first_row);
    const size_t end = hi >= UINT64_MAX - extra ? pts.points.size() : first_at_row(hi + extra);
    std::vector<PlanPoint> plan(end - begin);
    for (size_t i = begin; i < end; ++i) plan[i - begin] = {pts.points[i].x, pts.points[i].y};
    Result<std::vector<TriangleIndices>> faces = delaunay_triangles(plan);
    if (!faces) {
      found[s] = faces.err();
      return;
    }
    std::vector<uint8_t> keep(faces->size(), 0);
    tbb::parallel_for(tbb::blocked_range<size_t>(0, faces->size(), 1024),
                      [&](const tbb::blocked_range<size_t>& r) {
                        for (size_t f = r.begin(); f != r.end(); ++f) {
                          TriangleIndices& t = (*faces)[f];
                          for (uint32_t& v : t) v += static_cast<uint32_t>(begin);
                          const Vec3d &a = pts.points[t[0]], &b = pts.points[t[1]], &c = pts.points[t[2]];
                          if (!is_short(plan_span(a, b, c, span_scale), max_span)) continue;
                          const double centroid_y = (a.y + b.y + c.y) / 3;
                          if (strip_of_row(cell_number((centroid_y - pts.y0) * pts.scale)) != s) continue;
                          const InCircle empty = circle_is_empty(pts, ix, t);
                          if (empty == InCircle::Unsure) unsure.store(true, std::memory_order_relaxed);
                          keep[f] = empty == InCircle::Outside;
                        }
                      });
    std::vector<TriangleIndices> out;
    for (size_t f = 0; f < faces->size(); ++f) {
      if (keep[f]) out.push_back(canonical((*faces)[f]));
    }
    found[s] = std::move(out);
  });
  for (const auto& f : found) {
    if (!f) return f.err();
  }
  if (unsure.load()) return whole_triangulation(pts, max_span, span_scale);
  std::vector<TriangleIndices> all;
  for (const auto& f : found) all.insert(all.end(), f->begin(), f->end());
  tbb::parallel_sort(all.begin(), all.end());
  return all;
}

}  // namespace zelphar
