/*
 * Turns a filter kind into what the tiled driver needs: size limits for a tile and a function to
 * run on it. A tile is a list of cloud ids; each callback gathers those points into arrays in the
 * same order, runs its detector on them, and maps the results back to cloud ids by position. The
 * callbacks hold spans into the cloud, some also a reference to it, so the cloud must outlive
 * them. The settings they need are converted and copied before the callback is returned.
 */
#include "filters/filter_tiles.h"

#include <algorithm>
#include <cmath>

#include "filters/features.h"
#include "filters/filter_gather.h"
#include "filters/filter_memory.h"
#include "filters/floating.h"
#include "filters/ground.h"
#include "filters/review.h"
#include "filters/slope.h"
#include "filters/wall.h"

namespace zelphar {

namespace {

// Widest plan extent (metres) of one call whose grid stays within each detector's cap:
// a square of this side needs fewer cells than the cap, with a little room to spare.
constexpr double kWallExtent = 780.0;       // 0.25 m cells, 10,000,000
// 2700 m is 5400 cells a side, so 29,160,000 in all; a larger extent or a finer cell must be
// checked against the cap again.
constexpr double kFloatingExtent = 2700.0;  // 0.5 m cells, 30,000,000
constexpr double kReviewExtent = 3800.0;    // 0.5 m cells, 60,000,000
constexpr double kHeightExtent = 2200.0;    // 0.5 m cells, 20,000,000
constexpr double kBuildingExtent = 1700.0;  // 0.5 m cells, 12,000,000

// The flags must run parallel to `tile`, entry j belonging to tile[j]. A detector's error passes
// through unchanged.
MarkResult marks_from_flags(std::span<const uint32_t> tile, const Result<std::vector<uint8_t>>& flags) {
  if (!flags) return flags.err();
  return ids_with_flag(tile, *flags);
}

// Class 2 is ground. An empty tile gives false, so callers return before their detector sees it.
bool any_ground(const PointCloud& cloud, std::span<const uint32_t> tile) {
  return std::any_of(tile.begin(), tile.end(), [&](uint32_t id) { return cloud.classes[id] == 2; });
}

}  // namespace

TilingLimits tiling_limits(FilterKind kind, const FilterParams& params, uint64_t tile_points) {
  TilingLimits limits;
  limits.tile_points = tile_points;
  limits.bytes_per_tile_point = filter_bytes_per_point(kind);
  switch (kind) {
    case FilterKind::Ground:
    case FilterKind::AutoGround:
      // Two bounds apply: the slope pass's own edge, and the widest plan the opening can hold on
      // its dense grid. With 0.5 m cells the second is about 5792.6 × 0.5 − 1 = 2895 m.
      limits.max_tile_edge = std::min(kMaxSlopeTileEdge, ground_max_dense_extent(params.grid_size));
      break;
    case FilterKind::Wall:
      limits.max_tile_edge = kWallExtent;
      break;
    case FilterKind::FloatingGround:
      limits.max_tile_edge = kFloatingExtent;
      break;
    case FilterKind::Review:
      limits.max_tile_edge = kReviewExtent;
      break;
    case FilterKind::HeightBand:
    case FilterKind::Wire:
      limits.max_tile_edge = kHeightExtent;
      break;
    case FilterKind::Building:
      limits.max_tile_edge = kBuildingExtent;
      break;
    // The remaining kinds have no detector grid to respect here, so the edge keeps the default of
    // TilingLimits until the overlap rule below.
    default:
      break;
  }
  // Never below five overlaps: the driver keeps the overlap under one tile edge.
  limits.max_tile_edge = std::max(limits.max_tile_edge, 5 * tile_overlap(kind, params));
  return limits;
}

// The casts to float and the choice of options happen once here, not per tile. Both ground kinds
// have no callback here and get none.
std::optional<TileCallback> detector_tile_callback(const PointCloud& cloud, FilterKind kind,
                                                   const FilterParams& params) {
  const std::span<const Vec3f> pos = cloud.positions;
  const std::span<const uint8_t> cls = cloud.classes;
  switch (kind) {
    case FilterKind::Review:
      return [=](std::span<const uint32_t> tile, const ProgressSink&) {
        return marks_from_flags(
            tile, find_review_points(gather_positions(pos, tile), class_flags(cls, tile, ClassTest::IsGround),
                                     class_flags(cls, tile, ClassTest::IsNonGround)));
      };
    case FilterKind::Wall: {
      std::optional<float> limit;
      // Positions are stored relative to the cloud's origin, so the elevation is moved into that
      // frame, in double before narrowing: 105.5 with an origin at 100 becomes 5.5. Left empty
      // when edges are not to be extended.
      if (params.wall_extend_edges) limit = static_cast<float>(params.wall_min_elevation - cloud.origin.z);
      const bool class3 = params.wall_class3_to_ground != 0;
      return [=](std::span<const uint32_t> tile, const ProgressSink&) -> MarkResult {
        // Kept in a local because the classes are read twice, by the detector and by the class 3
        // test below.
        const std::vector<uint8_t> tile_classes = gather_classes(cls, tile);
        Result<std::vector<uint8_t>> marks =
            find_wall_ground(gather_positions(pos, tile), tile_classes, limit);
        if (!marks) return marks.err();
        std::vector<uint32_t> out;
        for (size_t j = 0; j < tile.size(); ++j) {
          // With the option on, each class 3 point of the tile is marked whatever the detector
          // decided about it.
          if ((*marks)[j] == 1 || (class3 && tile_classes[j] == 3)) out.push_back(tile[j]);
        }
        return out;
      };
    }
    case FilterKind::FloatingGround: {
      const float gap = static_cast<float>(params.tree_layer_gap);
      const float diff = static_cast<float>(params.roof_height_diff);
      const double area = params.roof_area_max;
      return [=](std::span<const uint32_t> tile, const ProgressSink&) {
        // The detector sees ground points alone, so its flags are parallel to `ground`; mapping
        // them through `tile` would mark the wrong points.
        const std::vector<uint32_t> ground = ground_ids(cls, tile);
        return marks_from_flags(ground, find_floating_ground(gather_positions(pos, ground), gap, diff, area));
      };
    }
    case FilterKind::HeightBand: {
      const double lo = params.band_min, hi = params.band_max;
      return [=, &cloud](std::span<const uint32_t> tile, const ProgressSink&) -> MarkResult {
        // A corner of forest or water without ground has no height to give: no marks,
        // rather than failing the run (the run as a whole has ground).
        if (!any_ground(cloud, tile)) return std::vector<uint32_t>{};
        Result<std::vector<float>> h =
            find_height_band(gather_positions(pos, tile), class_flags(cls, tile, ClassTest::IsGround));
        if (!h) return h.err();
        std::vector<uint32_t> out;
        for (size_t j = 0; j < tile.size(); ++j) {
          // Both ends of the band are included, and a NaN height fails both comparisons and stays
          // unmarked. Points of class 2 and above are left alone even when their height fits.
          const double v = (*h)[j];
          if (cls[tile[j]] < 2 && lo <= v && v <= hi) out.push_back(tile[j]);
        }
        return out;
      };
    }
    case FilterKind::Building: {
      const float min_h = static_cast<float>(params.building_min_height);
      const float smooth = static_cast<float>(params.building_smoothness);
      const double area = params.building_min_area;
      return [=, &cloud](std::span<const uint32_t> tile, const ProgressSink&) -> MarkResult {
        // As for the height band, heights need ground to start from, so a tile without any gives
        // no marks instead of an error.
        if (!any_ground(cloud, tile)) return std::vector<uint32_t>{};
        return marks_from_flags(
            tile, find_buildings(gather_positions(pos, tile), class_flags(cls, tile, ClassTest::IsGround),
                                 class_flags(cls, tile, ClassTest::BelowGround), min_h, smooth, area));
      };
    }
    case FilterKind::Wire: {
      const float min_h = static_cast<float>(params.wire_min_height);
      const float r = static_cast<float>(params.wire_look_radius);
      const float len = static_cast<float>(params.wire_min_length);
      return [=, &cloud](std::span<const uint32_t> tile, const ProgressSink&) -> MarkResult {
        if (!any_ground(cloud, tile)) return std::vector<uint32_t>{};
        return marks_from_flags(
            tile, find_power_lines(gather_positions(pos, tile), class_flags(cls, tile, ClassTest::IsGround),
                                   class_flags(cls, tile, ClassTest::BelowGround), min_h, r, len));
      };
    }
    default:
      return std::nullopt;
  }
}

}  // namespace zelphar
