/*
 * Runs one filter kind over a list of candidate points and returns the indices it marks, or an
 * error text; the cloud itself is not changed. A region and a visibility mask are first turned
 * into candidates, then run_filter_on picks the tool. Kinds with a positive overlap go through the
 * tile driver, while the others run once over the whole list after a memory check. Progress and
 * cancel travel through the shared ProgressCells in both cases.
 */
#include "zelphar/filter.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "filters/features.h"
#include "filters/filter_gather.h"
#include "filters/filter_memory.h"
#include "filters/filter_tiles.h"
#include "filters/ground.h"
#include "filters/noise.h"
#include "filters/thinning.h"
#include "filters/tile_driver.h"

namespace zelphar {

namespace {

constexpr const char* kInternalCallText = "内部の呼び出しが正しくありません";
constexpr const char* kNoGroundText = "分類2（地面）の点がありません。先に地面の分類をしてください";
constexpr const char* kBandText = "高さの範囲が正しくありません（最小が最大より大きい）";
constexpr const char* kNoColourText = "このファイルには色がありません";
constexpr size_t kColourEvery = 1'000'000;

}  // namespace

// The result is also the switch between the two ways of running: run_filter_on tiles a kind only
// when its overlap is above 0. A kind that run_filter_on passes to its tile driver therefore needs
// a positive value here, or it skips the tiling branch's assumptions and gets the whole-list
// memory check.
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
      // The overlap is twice the side of a square of the largest roof area, held between 20 and
      // 100: an area of 400 gives 40, and 64 gives 16, raised to 20. A negative area makes the
      // root NaN, which like infinity falls to 100.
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
                        const FilterParams& params, ProgressCells& cells) {
  if (!cloud.has_colour) return Error{kNoColourText};
  std::vector<uint32_t> marks;
  const int tol = params.colour_tolerance;
  for (size_t j = 0; j < candidates.size(); ++j) {
    // The test also holds at j = 0, so a cancel requested beforehand stops the pass before a point
    // is compared. An empty list skips the loop and returns no marks.
    if (j % kColourEvery == 0) {
      cells.done.store(j, std::memory_order_relaxed);
      cells.total.store(candidates.size(), std::memory_order_relaxed);
      if (cells.cancel.load(std::memory_order_relaxed)) return Error{kCancelledText};
    }
    const uint32_t id = candidates[j];
    // A point beyond the end of the colour array is compared as black instead of being skipped.
    const Rgba c = id < cloud.colours.size() ? cloud.colours[id] : Rgba{0, 0, 0, 0};
    const bool within = std::abs(int{c[0]} - params.colour_rgb[0]) <= tol &&
                        std::abs(int{c[1]} - params.colour_rgb[1]) <= tol &&
                        std::abs(int{c[2]} - params.colour_rgb[2]) <= tol;
    // The inequality acts as an exclusive or: without invert the matching points are marked, with
    // it the others. Each channel must match by itself, limits included, so 100 with a tolerance
    // of 10 accepts 90 to 110.
    if (within != (params.colour_invert != 0)) marks.push_back(id);
  }
  return marks;
}

// Looks at the candidates alone, so ground elsewhere in the cloud does not satisfy the check. An
// index past the end of the classes counts as not ground.
bool has_ground(const PointCloud& cloud, std::span<const uint32_t> candidates) {
  return std::any_of(candidates.begin(), candidates.end(),
                     [&](uint32_t id) { return id < cloud.classes.size() && cloud.classes[id] == 2; });
}

}  // namespace

MarkResult run_filter_on(const PointCloud& cloud, FilterKind kind, const FilterParams& params,
                         std::span<const uint32_t> candidates, ProgressCells& cells, uint64_t tile_points) {
  const std::span<const Vec3f> pos = cloud.positions;
  const ProgressSink job = progress_into(cells);
  const double overlap = tile_overlap(kind, params);
  auto tiled = [&](TileCallback cb) {
    return run_tiled(pos, candidates, overlap, cb, tiling_limits(kind, params, tile_points), cells);
  };
  // The tiled kinds check their largest tile in the driver; the others all their candidates.
  if (!(overlap > 0)) {
    // Comes before the dispatch so that a request over the limit is refused before the tool starts
    // work.
    if (Status s =
            check_filter_memory(bytes_for(candidates.size(), filter_bytes_per_point(kind)), std::nullopt);
        !s)
      return s.err();
  }
  switch (kind) {
    case FilterKind::RadiusNoise:
      return find_radius_noise(pos, candidates, params.noise_radius, params.noise_min_count, job);
    case FilterKind::SorNoise:
      return find_sor_noise(pos, candidates, params.sor_k, params.sor_multiplier, job);
    case FilterKind::LowNoise:
      return find_low_noise(pos, candidates, params.grid_size, params.low_noise_threshold, job);
    case FilterKind::GridThin:
      // Keep modes above 3 are treated as 3.
      return thin_by_grid(pos, candidates, params.grid_size, std::min<uint8_t>(params.grid_keep_mode, 3),
                          job);
    case FilterKind::SpacingThin:
      return thin_by_spacing(pos, candidates, params.spacing, params.spacing_3d != 0, job);
    case FilterKind::RatioThin:
      return thin_by_ratio(candidates, params.keep_ratio, job);
    case FilterKind::Duplicates: {
      const std::vector<uint32_t> checked =
          ids_of_classes(cloud.classes, candidates, params.dup_check_classes);
      // With equal tables one list is searched against itself. Otherwise the checked candidates
      // are compared with a second list, and only the checked list is limited to the candidates.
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
      // Written as a negated condition so that NaN limits are refused as well; equal limits pass.
      // A valid band then falls through to the ground check and on to the detector callback.
      if (!(std::isfinite(params.band_min) && std::isfinite(params.band_max) &&
            params.band_min <= params.band_max)) {
        return Error{kBandText};
      }
      [[fallthrough]];
    case FilterKind::Review:
    case FilterKind::FloatingGround:
    case FilterKind::Building:
    case FilterKind::Wire:
      // Wall enters below this check, so it is the one detector here that runs without class 2
      // points.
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
                           ProgressCells& cells, uint64_t tile_points) {
  // Without a target the whole plane is selected, but the visibility mask still applies.
  const Region region = target ? *target : whole_plane_region();
  Result<IndexList> candidates = select_in_region(cloud, region, visibility);
  if (!candidates) return candidates.err();
  return run_filter_on(cloud, kind, params, *candidates, cells, tile_points);
}

MarkResult run_filter(const PointCloud& cloud, FilterKind kind, const FilterParams& params,
                      const std::optional<Region>& target, const ClassMask& visibility, ProgressCells& cells,
                      uint64_t tile_points) {
  return run_filter_with(cloud, kind, params, target, visibility, cells, tile_points);
}

}  // namespace zelphar
