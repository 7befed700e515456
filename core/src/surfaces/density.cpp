#include "zelphar/density.h"

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <tbb/parallel_reduce.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "base/memory.h"
#include "zelphar/safe_publish.h"
#include "zelphar/text_format.h"

namespace zelphar {

namespace {

constexpr uint64_t kProgressInterval = 4'000'000;
// Row bands of the counting pass; the result does not depend on their number.
constexpr uint32_t kCountBands = 16;
constexpr const char* kReportExistsText =
    "同じ名前のファイルがあります。別の名前にしてください（上書きはしません）";

// Float to cell number: negative and NaN give 0, large values saturate.
uint64_t saturating_index(double v) {
  if (!(v > 0)) return 0;
  if (v >= 1.8e19) return UINT64_MAX;
  return static_cast<uint64_t>(v);
}

struct Selector {
  const ClassMask& flags;
  const std::optional<Region>& region;

  bool operator()(const Vec3f& p, uint8_t cls) const {
    if (flags[cls] != 1) return false;
    if (!region) return true;
    return region_matches_point(*region, p.x, p.y, p.z);  // false for non-finite coordinates
  }
};

struct PlanBox {
  double min_x = std::numeric_limits<double>::infinity(), min_y = min_x;
  double max_x = -std::numeric_limits<double>::infinity(), max_y = max_x;
  bool any = false;
};

// fmin and fmax as one pass over the points called them: a NaN candidate is left out and
// on a tie (zeros of either sign) the earlier value stays. Written out so that the fold
// keeps that rule however the compiler arranges it; it is associative, so parts joined in
// point order give the one-pass box.
double lower(double so_far, double v) {
  return v < so_far ? v : so_far;
}
double higher(double so_far, double v) {
  return v > so_far ? v : so_far;
}

PlanBox joined(const PlanBox& a, const PlanBox& b) {
  return {lower(a.min_x, b.min_x), lower(a.min_y, b.min_y), higher(a.max_x, b.max_x),
          higher(a.max_y, b.max_y), a.any || b.any};
}

// Pass 1 on all cores. `passes`: the passes over the points the caller's progress counts,
// this one the first.
Result<PlanBox> selected_box(std::span<const Vec3f> positions, std::span<const uint8_t> classes,
                             const Selector& selected, uint64_t passes, const ProgressSink& progress) {
  const uint64_t n = positions.size();
  PlanBox box;
  for (uint64_t chunk = 0; chunk < n; chunk += kProgressInterval) {
    if (!progress(chunk, passes * n)) return Error{kCancelledText};
    const tbb::blocked_range<uint64_t> range(chunk, std::min(n, chunk + kProgressInterval));
    auto fold = [&](const tbb::blocked_range<uint64_t>& r, PlanBox part) {
      for (uint64_t j = r.begin(); j != r.end(); ++j) {
        const Vec3f& p = positions[j];
        if (!selected(p, classes[j])) continue;
        part.any = true;
        part.min_x = lower(part.min_x, p.x);
        part.max_x = higher(part.max_x, p.x);
        part.min_y = lower(part.min_y, p.y);
        part.max_y = higher(part.max_y, p.y);
      }
      return part;
    };
    box = joined(box, tbb::parallel_reduce(range, PlanBox{}, fold, joined));
  }
  return box;
}

Status size_grid(const PlanBox& box, double cell, DensityGrid& g) {
  g.cell = cell;
  g.origin_x = std::floor(box.min_x / cell) * cell;
  g.origin_y = std::floor(box.min_y / cell) * cell;
  const uint64_t cols = saturating_index(std::floor((box.max_x - g.origin_x) / cell));
  const uint64_t rows = saturating_index(std::floor((box.max_y - g.origin_y) / cell));
  const uint64_t ncols = cols == UINT64_MAX ? cols : cols + 1;
  const uint64_t nrows = rows == UINT64_MAX ? rows : rows + 1;
  const bool overflow = nrows != 0 && ncols > UINT64_MAX / nrows;
  if (overflow || ncols * nrows > kMaxDensityCells)
    return Error{format_text("格子が多すぎます（{}×{}）。格子を大きくしてください", ncols, nrows)};
  g.ncols = static_cast<uint32_t>(ncols);
  g.nrows = static_cast<uint32_t>(nrows);
  return {};
}

struct CellSum {
  uint32_t count = 0;
  double z_sum = 0;
};

// Pass 2, chunk by chunk: the cell of each point is found in parallel, then bands of rows
// add up their own cells walking the chunk in order, so every cell sees its points in
// cloud order and the sums equal a one-thread run. Progress is called between chunks.
Status count_points(std::span<const Vec3f> positions, std::span<const uint8_t> classes,
                    const Selector& selected, const ProgressSink& progress, DensityGrid& g) {
  const uint64_t n = positions.size();
  const size_t cells = static_cast<size_t>(g.ncols) * g.nrows;
  std::vector<CellSum> sums(cells);
  const uint64_t last_col = g.ncols - 1, last_row = g.nrows - 1;
  const uint32_t bands = std::min<uint32_t>(g.nrows, kCountBands);
  const uint64_t rows_per_band = (g.nrows + bands - 1) / bands;
  constexpr uint32_t kNotCounted = UINT32_MAX;  // above every cell index (at most 4,000,000)
  std::vector<uint32_t> cell_of(static_cast<size_t>(std::min(n, kProgressInterval)));
  for (uint64_t chunk = 0; chunk < n; chunk += kProgressInterval) {
    if (!progress(n + chunk, 2 * n)) return Error{kCancelledText};
    const size_t len = static_cast<size_t>(std::min(n - chunk, kProgressInterval));
    tbb::parallel_for(tbb::blocked_range<size_t>(0, len), [&](const tbb::blocked_range<size_t>& range) {
      for (size_t i = range.begin(); i != range.end(); ++i) {
        const Vec3f& p = positions[chunk + i];
        if (!selected(p, classes[chunk + i])) {
          cell_of[i] = kNotCounted;
          continue;
        }
        const uint64_t c = std::min(saturating_index(std::floor((p.x - g.origin_x) / g.cell)), last_col);
        const uint64_t r = std::min(saturating_index(std::floor((p.y - g.origin_y) / g.cell)), last_row);
        cell_of[i] = static_cast<uint32_t>(r * g.ncols + c);
      }
    });
    tbb::parallel_for(uint32_t{0}, bands, [&](uint32_t band) {
      const uint64_t lo = band * rows_per_band * g.ncols, hi = lo + rows_per_band * g.ncols;
      for (size_t i = 0; i < len; ++i) {
        const uint32_t k = cell_of[i];
        if (k < lo || k >= hi) continue;
        CellSum& cell = sums[k];
        if (cell.count != UINT32_MAX) ++cell.count;
        cell.z_sum += static_cast<double>(positions[chunk + i].z);
      }
    });
  }
  g.counts.resize(cells);
  g.mean_z.resize(cells);
  for (size_t k = 0; k < cells; ++k) {
    g.counts[k] = sums[k].count;
    g.mean_z[k] = sums[k].count == 0 ? 0.0f : static_cast<float>(sums[k].z_sum / sums[k].count);
  }
  return {};
}

// Empty cells joined to the border through empty cells (4-connectivity).
std::vector<uint8_t> outside_cells(const DensityGrid& g) {
  const size_t cols = g.ncols, rows = g.nrows;
  std::vector<uint8_t> outside(cols * rows, 0);
  std::vector<uint32_t> stack;
  for (size_t c = 0; c < cols; ++c) {
    stack.push_back(static_cast<uint32_t>(c));
    stack.push_back(static_cast<uint32_t>((rows - 1) * cols + c));
  }
  for (size_t r = 0; r < rows; ++r) {
    stack.push_back(static_cast<uint32_t>(r * cols));
    stack.push_back(static_cast<uint32_t>(r * cols + cols - 1));
  }
  while (!stack.empty()) {
    const uint32_t k = stack.back();
    stack.pop_back();
    if (outside[k] || g.counts[k] != 0) continue;
    outside[k] = 1;
    const size_t c = k % cols, r = k / cols;
    if (c > 0) stack.push_back(k - 1);
    if (c + 1 < cols) stack.push_back(k + 1);
    if (r > 0) stack.push_back(static_cast<uint32_t>(k - cols));
    if (r + 1 < rows) stack.push_back(static_cast<uint32_t>(k + cols));
  }
  return outside;
}

double cell_density(const DensityGrid& g, uint32_t count) {
  return count / (g.cell * g.cell);
}

Result<DensityGrid> grid_frame(std::span<const Vec3f> positions, std::span<const uint8_t> classes,
                               const Selector& selected, double cell, uint64_t passes,
                               const ProgressSink& progress) {
  if (!(cell > 0) || !std::isfinite(cell)) return Error{kBadCellText};
  if (positions.empty()) return Error{kNoTargetPointsText};
  if (classes.size() < positions.size()) return Error{"点の数と分類の数が合いません"};
  auto box = selected_box(positions, classes, selected, passes, progress);
  if (!box) return box.err();
  if (!box->any) return Error{kNoTargetPointsText};
  DensityGrid g;
  if (auto s = size_grid(*box, cell, g); !s) return s.err();
  return g;
}

}  // namespace

Result<DensityGrid> density_frame(std::span<const Vec3f> positions, std::span<const uint8_t> classes,
                                  const ClassMask& class_flags, const std::optional<Region>& region,
                                  double cell, const ProgressSink& progress) {
  return grid_frame(positions, classes, Selector{class_flags, region}, cell, 1, progress);
}

Result<DensityGrid> density_grid(std::span<const Vec3f> positions, std::span<const uint8_t> classes,
                                 const ClassMask& class_flags, const std::optional<Region>& region,
                                 double cell, const ProgressSink& progress) {
  const Selector selected{class_flags, region};
  auto g = grid_frame(positions, classes, selected, cell, 2, progress);
  if (!g) return g;
  if (auto s = count_points(positions, classes, selected, progress, *g); !s) return s.err();
  return g;
}

std::vector<uint8_t> density_counted_cells(const DensityGrid& g, const std::optional<Region>& region) {
  const size_t cells = static_cast<size_t>(g.ncols) * g.nrows;
  std::vector<uint8_t> mask(cells, 0);
  if (cells == 0 || g.counts.size() != cells) return mask;
  const bool fill = !(region && region->select_inside);
  const std::vector<uint8_t> outside = fill ? outside_cells(g) : std::vector<uint8_t>(cells, 0);
  for (size_t k = 0; k < cells; ++k) {
    if (g.counts[k] > 0) {
      mask[k] = 1;
    } else if (!outside[k]) {
      if (!region) {
        mask[k] = 1;
      } else {
        const double cx = g.origin_x + (static_cast<double>(k % g.ncols) + 0.5) * g.cell;
        const double cy = g.origin_y + (static_cast<double>(k / g.ncols) + 0.5) * g.cell;
        mask[k] = region_contains_xy(region->shape, cx, cy) == region->select_inside ? 1 : 0;
      }
    }
  }
  return mask;
}

DensityStats density_stats(const DensityGrid& g, double target, const std::optional<Region>& region) {
  DensityStats s;
  const std::vector<uint8_t> mask = density_counted_cells(g, region);
  double min_d = std::numeric_limits<double>::infinity(), max_d = 0, sum = 0;
  for (size_t k = 0; k < mask.size(); ++k) {
    if (!mask[k]) continue;
    ++s.cells;
    const double d = cell_density(g, g.counts[k]);
    s.points += g.counts[k];
    if (d < target) ++s.below;
    if (g.counts[k] > 0) {
      ++s.filled;
      sum += d;
      if (!std::isnan(d)) {
        min_d = std::min(min_d, d);
        max_d = std::max(max_d, d);
      }
    }
  }
  if (s.filled > 0) {
    s.min_density = min_d;
    s.max_density = max_d;
    s.mean_density = sum / static_cast<double>(s.filled);
  }
  return s;
}

std::string density_csv(const DensityGrid& g, const Vec3d& origin, double target,
                        const std::optional<Region>& region, bool north_is_x) {
  const std::vector<uint8_t> mask = density_counted_cells(g, region);
  std::string out = "\xEF\xBB\xBF北(X),東(Y),標高の平均(Z),点数,点密度(点/m2),基準未満\r\n";
  for (size_t k = 0; k < mask.size(); ++k) {
    if (!mask[k]) continue;
    const double cx = g.origin_x + (static_cast<double>(k % g.ncols) + 0.5) * g.cell + origin.x;
    const double cy = g.origin_y + (static_cast<double>(k / g.ncols) + 0.5) * g.cell + origin.y;
    const double d = cell_density(g, g.counts[k]);
    out += fixed(north_is_x ? cx : cy, 3);
    out += ',';
    out += fixed(north_is_x ? cy : cx, 3);
    out += ',';
    out += fixed(static_cast<double>(g.mean_z[k]) + origin.z, 3);
    out += ',';
    out += format_text("{}", g.counts[k]);
    out += ',';
    out += fixed(d, 3);
    out += d < target ? ",はい\r\n" : ",いいえ\r\n";
  }
  return out;
}

Status write_density_report(const std::filesystem::path& path, const std::string& text) {
  return write_new_file(path, {.temp_extension = "csv", .exists_text = kReportExistsText}, text);
}

}  // namespace zelphar
