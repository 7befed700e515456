#include "zelphar/filter.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "zelphar/features.h"
#include "zelphar/filter_gather.h"
#include "zelphar/filter_tiles.h"
#include "zelphar/ground.h"
#include "zelphar/noise.h"
#include "zelphar/thinning.h"

namespace zelphar {

namespace {

constexpr const char* kInternalCallText = "内部の呼び出しが正しくありません";
constexpr const char* kNoGroundText = "分類2（地面）の点がありません。先に地面の分類をしてください";
constexpr const char* kBandText = "高さの範囲が正しくありません（最小が最大より大きい）";
constexpr const char* kNoColourText = "このファイルには色がありません";
constexpr uint64_t kMinTilePoints = 1000;
constexpr size_t kColourEvery = 1'000'000;
constexpr double kWholePlane = 1e12;

constexpr FilterToolTitles kTitles[kFilterKindCount] = {
    {"f_chain", "自動分類（地面→擁壁→要確認まで）", "自動分類"},
    {"f_noise", "ノイズ（半径内の点数）", "半径ノイズ"},
    {"f_noise2", "ノイズ（統計：SOR）", "統計ノイズ"},
    {"f_lownoise", "低位ノイズ（地下の点）", "低位ノイズ"},
    {"f_grid", "格子（1格子に1点残す）", "格子"},
    {"f_neighbor", "近傍点（間隔をそろえる）", "近傍点"},
    {"f_uniform", "均等間引き", "均等"},
    {"f_dup", "重複点", "重複点"},
    {"f_ground", "地表面（地面でない点を印）", "地表面"},
    {"f_steep", "構造物の面（擁壁・急斜面を印）", "構造物"},
    {"f_review", "要確認（岩などの穴の候補を印）", "要確認"},
    {"f_wall", "擁壁・斜面を地面に（地面にする点を印）", "擁壁"},
    {"f_color", "カラー（指定した色の点を印）", "色指定"},
    {"f_auto", "自動（ノイズ→地表面）", "自動"},
    {"f_floating", "浮いた地面（木・屋根を印）", "浮いた地面"},
    {"f_height", "地面からの高さ（草・木の分け用に範囲を印）", "高さ"},
    {"f_building", "建物（屋根のなめらかな面を印）", "建物"},
    {"f_wire", "電線（細く水平に伸びる点を印）", "電線"},
    {"f_features", "地物の自動分類（建物・電線・草・木）", "地物分類"},
};

// --- tiling ------------------------------------------------------------------------------

struct TileGrid {
  double min_x, min_y, edge;
  uint64_t nx, ny;
  uint64_t cell_x(double x) const {
    const double q = std::floor((x - min_x) / edge);
    return q <= 0 ? 0 : std::min<uint64_t>(nx - 1, static_cast<uint64_t>(std::min(q, 1.8e19)));
  }
  uint64_t cell_y(double y) const {
    const double q = std::floor((y - min_y) / edge);
    return q <= 0 ? 0 : std::min<uint64_t>(ny - 1, static_cast<uint64_t>(std::min(q, 1.8e19)));
  }
};

// ⌊q⌋ + 1 as a tile count, or none beyond the 64-bit range.
std::optional<uint64_t> tile_count(double q) {
  const double f = std::floor(q);
  if (!(f >= 0) || f >= 1.8446744073709552e19 - 1) return std::nullopt;
  return static_cast<uint64_t>(f) + 1;
}

bool cancelled(FilterJobCells& cells) {
  return cells.cancel.load(std::memory_order_relaxed);
}

}  // namespace

const FilterToolTitles& filter_tool_titles(FilterKind kind) {
  const auto k = static_cast<size_t>(kind);
  return kTitles[k < static_cast<size_t>(kFilterKindCount) ? k : 0];
}

Region whole_plane_region() {
  return Region{std::nullopt, std::nullopt,
                RectangleShape{-kWholePlane, -kWholePlane, kWholePlane, kWholePlane}, true};
}

ClassMask class_visibility(std::span<const uint8_t> visible_flags) {
  ClassMask m;
  for (size_t c = 0; c < m.size(); ++c) m[c] = c < visible_flags.size() ? (visible_flags[c] ? 1 : 0) : 1;
  return m;
}

ProgressSink job_progress(FilterJobCells& cells) {
  return [&cells](uint64_t done, uint64_t total) {
    cells.done.store(done, std::memory_order_relaxed);
    cells.total.store(total, std::memory_order_relaxed);
    return !cancelled(cells);
  };
}

uint64_t parse_tile_points(const char* text) {
  if (!text) return kDefaultTilePoints;
  const char* s = text;
  if (*s == '+') ++s;
  if (*s == '\0') return kDefaultTilePoints;
  uint64_t v = 0;
  for (; *s; ++s) {
    if (*s < '0' || *s > '9') return kDefaultTilePoints;
    const uint64_t d = static_cast<uint64_t>(*s - '0');
    if (v > (UINT64_MAX - d) / 10) return kDefaultTilePoints;
    v = v * 10 + d;
  }
  return v < kMinTilePoints ? kDefaultTilePoints : v;
}

MarkResult run_tiled(std::span<const Vec3f> positions, std::span<const uint32_t> candidates, double overlap,
                     const TileCallback& callback, const TilingLimits& limits, FilterJobCells& cells) {
  const ProgressSink job = job_progress(cells);
  const uint64_t n = candidates.size();
  double min_x = INFINITY, min_y = INFINITY, max_x = -INFINITY, max_y = -INFINITY;
  for (uint32_t id : candidates) {
    min_x = std::min(min_x, double{positions[id].x});
    min_y = std::min(min_y, double{positions[id].y});
    max_x = std::max(max_x, double{positions[id].x});
    max_y = std::max(max_y, double{positions[id].y});
  }
  const double w = max_x - min_x, h = max_y - min_y;
  const bool box_finite =
      std::isfinite(min_x) && std::isfinite(min_y) && std::isfinite(max_x) && std::isfinite(max_y);
  // Detectors with a fixed grid cap see at most max_tile_edge of plan extent in one call.
  const bool fits_one_call = !box_finite || (w <= limits.max_tile_edge && h <= limits.max_tile_edge);
  if ((n <= limits.tile_points && fits_one_call) || !box_finite) return callback(candidates, job);

  double edge =
      std::sqrt(static_cast<double>(limits.tile_points) / static_cast<double>(n) * std::max(w * h, 1.0));
  edge = std::min(edge, limits.max_tile_edge - 2 * overlap);
  edge = std::max(edge, 3 * overlap);
  const std::optional<uint64_t> nx = tile_count(w / edge), ny = tile_count(h / edge);
  constexpr const char* kTooManyTilesText = "範囲が広すぎて、区画に分けきれません。範囲を絞ってください";
  if (!nx || !ny || *nx > kMaxTiles || *ny > kMaxTiles || *nx * *ny > kMaxTiles)
    return Error{kTooManyTilesText};
  const TileGrid grid{min_x, min_y, edge, *nx, *ny};
  const uint64_t tiles = *nx * *ny;

  // Candidates bucketed by tile cell, candidate order within. The overlap is below one
  // tile edge, so a widened tile draws only on its own cell and the eight around it.
  std::vector<uint32_t> cell_of(candidates.size());
  std::vector<uint32_t> start(tiles + 1, 0);
  for (size_t j = 0; j < candidates.size(); ++j) {
    const Vec3f& p = positions[candidates[j]];
    cell_of[j] = static_cast<uint32_t>(grid.cell_y(p.y) * grid.nx + grid.cell_x(p.x));
    ++start[cell_of[j] + 1];
  }
  for (uint64_t t = 0; t < tiles; ++t) start[t + 1] += start[t];
  std::vector<uint32_t> bucket(candidates.size());
  {
    std::vector<uint32_t> next(start.begin(), start.end() - 1);
    for (size_t j = 0; j < candidates.size(); ++j) bucket[next[cell_of[j]]++] = candidates[j];
  }
  std::vector<uint32_t>().swap(cell_of);

  std::vector<uint32_t> kept;
  std::vector<uint32_t> tile;
  for (uint64_t ty = 0; ty < grid.ny; ++ty) {
    for (uint64_t tx = 0; tx < grid.nx; ++tx) {
      const uint64_t t = ty * grid.nx + tx;
      if (!job(t, tiles)) return Error{kCancelledText};
      const double x0 = min_x + static_cast<double>(tx) * edge - overlap;
      const double x1 = min_x + static_cast<double>(tx + 1) * edge + overlap;
      const double y0 = min_y + static_cast<double>(ty) * edge - overlap;
      const double y1 = min_y + static_cast<double>(ty + 1) * edge + overlap;
      tile.clear();
      for (uint64_t cy = ty == 0 ? 0 : ty - 1; cy <= std::min(ty + 1, grid.ny - 1); ++cy) {
        for (uint64_t cx = tx == 0 ? 0 : tx - 1; cx <= std::min(tx + 1, grid.nx - 1); ++cx) {
          const uint64_t c = cy * grid.nx + cx;
          for (uint32_t k = start[c]; k < start[c + 1]; ++k) {
            const Vec3f& p = positions[bucket[k]];
            if (x0 <= p.x && p.x < x1 && y0 <= p.y && p.y < y1) tile.push_back(bucket[k]);
          }
        }
      }
      if (tile.empty()) continue;
      std::sort(tile.begin(), tile.end());
      const ProgressSink tile_sink = [&job, t, tiles](uint64_t, uint64_t) { return job(t, tiles); };
      MarkResult marks = callback(tile, tile_sink);
      if (!marks) return marks;
      for (uint32_t id : *marks) {
        const Vec3f& p = positions[id];
        if (grid.cell_x(p.x) == tx && grid.cell_y(p.y) == ty) kept.push_back(id);
      }
    }
  }
  std::sort(kept.begin(), kept.end());
  return kept;
}

double tile_overlap(FilterKind kind, const FilterParams& params) {
  switch (kind) {
    case FilterKind::Ground:
    case FilterKind::AutoGround:
      return 20.0;
    case FilterKind::Review:
      return 6.0;
    case FilterKind::Wall:
      return 12.0;
    case FilterKind::FloatingGround: {
      const double o = 2 * std::sqrt(params.roof_area_max);
      return std::isfinite(o) ? std::min(100.0, std::max(20.0, o)) : 100.0;
    }
    case FilterKind::HeightBand:
    case FilterKind::Building:
    case FilterKind::Wire:
      return 30.0;
    default:
      return 0.0;
  }
}

namespace {

MarkResult colour_marks(const PointCloud& cloud, std::span<const uint32_t> candidates,
                        const FilterParams& params, FilterJobCells& cells) {
  if (!cloud.has_colour) return Error{kNoColourText};
  std::vector<uint32_t> marks;
  const int tol = params.colour_tolerance;
  for (size_t j = 0; j < candidates.size(); ++j) {
    if (j % kColourEvery == 0) {
      cells.done.store(j, std::memory_order_relaxed);
      cells.total.store(candidates.size(), std::memory_order_relaxed);
      if (cancelled(cells)) return Error{kCancelledText};
    }
    const uint32_t id = candidates[j];
    const Rgba c = id < cloud.colours.size() ? cloud.colours[id] : Rgba{0, 0, 0, 0};
    const bool within = std::abs(int{c[0]} - params.colour_rgb[0]) <= tol &&
                        std::abs(int{c[1]} - params.colour_rgb[1]) <= tol &&
                        std::abs(int{c[2]} - params.colour_rgb[2]) <= tol;
    if (within != (params.colour_invert != 0)) marks.push_back(id);
  }
  return marks;
}

bool has_ground(const PointCloud& cloud, std::span<const uint32_t> candidates) {
  return std::any_of(candidates.begin(), candidates.end(),
                     [&](uint32_t id) { return id < cloud.classes.size() && cloud.classes[id] == 2; });
}

}  // namespace

MarkResult run_filter_on(const PointCloud& cloud, FilterKind kind, const FilterParams& params,
                         std::span<const uint32_t> candidates, FilterJobCells& cells, uint64_t tile_points) {
  const std::span<const Vec3f> pos = cloud.positions;
  const ProgressSink job = job_progress(cells);
  const double overlap = tile_overlap(kind, params);
  auto tiled = [&](TileCallback cb) {
    return run_tiled(pos, candidates, overlap, cb, tiling_limits(kind, params, tile_points), cells);
  };
  switch (kind) {
    case FilterKind::RadiusNoise:
      return find_radius_noise(pos, candidates, params.noise_radius, params.noise_min_count, job);
    case FilterKind::SorNoise:
      return find_sor_noise(pos, candidates, params.sor_k, params.sor_multiplier, job);
    case FilterKind::LowNoise:
      return find_low_noise(pos, candidates, params.grid_size, params.low_noise_threshold, job);
    case FilterKind::GridThin:
      return thin_by_grid(pos, candidates, params.grid_size, std::min<uint8_t>(params.grid_keep_mode, 3),
                          job);
    case FilterKind::SpacingThin:
      return thin_by_spacing(pos, candidates, params.spacing, params.spacing_3d != 0, job);
    case FilterKind::RatioThin:
      return thin_by_ratio(candidates, params.keep_ratio, job);
    case FilterKind::Duplicates: {
      const std::vector<uint32_t> checked =
          ids_of_classes(cloud.classes, candidates, params.dup_check_classes);
      if (params.dup_check_classes == params.dup_compare_classes) return find_duplicates(pos, checked, job);
      // Compared points come from the whole cloud, whatever their visibility or position.
      const std::vector<uint32_t> compared = all_ids_of_classes(cloud.classes, params.dup_compare_classes);
      return find_duplicates_against(pos, checked, compared, job);
    }
    case FilterKind::Ground:
      return tiled(
          [&](std::span<const uint32_t> t, const ProgressSink& s) { return ground_tile(pos, t, params, s); });
    case FilterKind::AutoGround:
      return tiled([&](std::span<const uint32_t> t, const ProgressSink& s) {
        return auto_ground_tile(pos, t, params, s);
      });
    case FilterKind::StructureFaces:
      return find_structure_surfaces(pos, candidates, params.noise_radius, params.face_min_count,
                                     params.face_angle, params.face_thickness, job);
    case FilterKind::Colour:
      return colour_marks(cloud, candidates, params, cells);
    case FilterKind::HeightBand:
      if (!(std::isfinite(params.band_min) && std::isfinite(params.band_max) &&
            params.band_min <= params.band_max)) {
        return Error{kBandText};
      }
      [[fallthrough]];
    case FilterKind::Review:
    case FilterKind::FloatingGround:
    case FilterKind::Building:
    case FilterKind::Wire:
      if (!has_ground(cloud, candidates)) return Error{kNoGroundText};
      [[fallthrough]];
    case FilterKind::Wall: {
      std::optional<TileCallback> cb = detector_tile_callback(cloud, kind, params);
      if (!cb) return Error{kInternalCallText};
      return tiled(std::move(*cb));
    }
    default:
      return Error{kInternalCallText};
  }
}

MarkResult run_filter_with(const PointCloud& cloud, FilterKind kind, const FilterParams& params,
                           const std::optional<Region>& target, const ClassMask& visibility,
                           FilterJobCells& cells, uint64_t tile_points) {
  const Region region = target ? *target : whole_plane_region();
  Result<std::vector<uint32_t>> candidates =
      select_in_region(cloud.positions, cloud.classes, Vec3d{}, region, visibility);
  if (!candidates) return candidates.err();
  return run_filter_on(cloud, kind, params, *candidates, cells, tile_points);
}

MarkResult run_filter(const PointCloud& cloud, FilterKind kind, const FilterParams& params,
                      const std::optional<Region>& target, const ClassMask& visibility, FilterJobCells& cells,
                      uint64_t tile_points) {
  return run_filter_with(cloud, kind, params, target, visibility, cells, tile_points);
}

}  // namespace zelphar
