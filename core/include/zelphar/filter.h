#pragma once
// The classification filters' shared vocabulary: which tool (FilterKind), all settings of
// all tools (FilterParams), what a tool returns (MarkResult), and the driver that chooses
// the candidates and runs a tool over them, tile by tile for the large ones.

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <span>
#include <vector>

#include "zelphar/point_cloud.h"
#include "zelphar/region.h"
#include "zelphar/result.h"

namespace zelphar {

enum class FilterKind : uint8_t {
  Chain = 0,
  RadiusNoise = 1,
  SorNoise = 2,
  LowNoise = 3,
  GridThin = 4,
  SpacingThin = 5,
  RatioThin = 6,
  Duplicates = 7,
  Ground = 8,
  StructureFaces = 9,
  Review = 10,
  Wall = 11,
  Colour = 12,
  AutoGround = 13,
  FloatingGround = 14,
  HeightBand = 15,
  Building = 16,
  Wire = 17,
  FeatureChain = 18,
};

inline constexpr int kFilterKindCount = 19;

struct FilterToolTitles {
  const char* tool_id;  // icon name, f_ prefix
  const char* title;    // filter window title, hover text, running text
  const char* caption;  // button text
};

// Out-of-range kinds give the titles of kind 0.
const FilterToolTitles& filter_tool_titles(FilterKind kind);

struct FilterParams {
  std::array<uint8_t, 256> dup_check_classes = filled(1);
  std::array<uint8_t, 256> dup_compare_classes = filled(1);
  double noise_radius = 1.0;
  uint64_t noise_min_count = 5;
  uint64_t sor_k = 8;
  double sor_multiplier = 2.0;
  double grid_size = 1.0;
  double low_noise_threshold = 0.5;
  double spacing = 0.5;
  double keep_ratio = 0.5;
  double ground_slope = 0.06;
  double ground_threshold = 0.15;
  double ground_window = 18.0;
  double face_angle = 50.0;
  double face_thickness = 0.15;
  uint64_t face_min_count = 8;
  double wall_min_elevation = 0.0;  // absolute elevation
  double tree_layer_gap = 0.5;
  double roof_height_diff = 1.0;
  double roof_area_max = 300.0;
  double band_min = 0.0;
  double band_max = 0.5;
  double building_min_height = 2.0;
  double building_smoothness = 0.12;
  double building_min_area = 12.0;
  double wire_min_height = 3.0;
  double wire_look_radius = 1.0;
  double wire_min_length = 8.0;
  double veg_low_mid = 0.5;
  double veg_mid_high = 2.0;
  uint8_t spacing_3d = 0;
  uint8_t wall_extend_edges = 0;
  uint8_t wall_class3_to_ground = 0;
  uint8_t colour_invert = 0;
  uint8_t chain_floating_last = 1;
  uint8_t grid_keep_mode = 1;  // 0 highest, 1 lowest, 2 median, 3 (and above) most frequent
  std::array<uint8_t, 3> colour_rgb = {255, 255, 255};
  uint8_t colour_tolerance = 40;

  friend bool operator==(const FilterParams&, const FilterParams&) = default;

 private:
  static std::array<uint8_t, 256> filled(uint8_t v) {
    std::array<uint8_t, 256> a;
    a.fill(v);
    return a;
  }
};

// Marked point indices, strictly ascending; or the user's error text.
using MarkResult = Result<std::vector<uint32_t>>;

// The target range used when the user has drawn none: every plan position.
Region whole_plane_region();

// One flag per class code from the table's visible flags; codes beyond the table are visible.
ClassMask class_visibility(std::span<const uint8_t> visible_flags);

// The counters a filter job shares with the UI: written by the job, read each frame;
// cancel is written by the UI.
struct FilterJobCells {
  std::atomic<uint64_t> done{0};
  std::atomic<uint64_t> total{0};
  std::atomic<bool> cancel{false};
};

// The job's sink: stores (done, total) and answers false once cancel is set.
ProgressSink job_progress(FilterJobCells& cells);

// Points per tile from the text of the user's tile-size setting (null when unset).
inline constexpr uint64_t kDefaultTilePoints = 10'000'000;
uint64_t parse_tile_points(const char* text);

// Called with one tile's point indices (ascending) and the sink to report through.
using TileCallback = std::function<MarkResult(std::span<const uint32_t> tile, const ProgressSink& sink)>;

struct TilingLimits {
  uint64_t tile_points = kDefaultTilePoints;
  // Longest tile edge in metres (infinite: points alone decide). Detectors with a fixed
  // grid cap set it so that a tile widened by the overlap always fits the cap.
  double max_tile_edge = std::numeric_limits<double>::infinity();
};

inline constexpr uint64_t kMaxTiles = 10'000;

// Splits the candidates into square plan tiles widened by `overlap`, runs the callback on
// each and keeps the marks that fall in the tile itself. Cancellation is checked before
// every tile through the job cells.
MarkResult run_tiled(std::span<const Vec3f> positions, std::span<const uint32_t> candidates, double overlap,
                     const TileCallback& callback, const TilingLimits& limits, FilterJobCells& cells);

// The tile overlap in metres of the tiled kinds (0 for the others).
double tile_overlap(FilterKind kind, const FilterParams& params);

// Chooses the candidates and runs the tool of `kind` (the chain kinds 0 and 18 are not
// runnable themselves); tiled kinds cut tiles of `tile_points` points.
MarkResult run_filter(const PointCloud& cloud, FilterKind kind, const FilterParams& params,
                      const std::optional<Region>& target, const ClassMask& visibility, FilterJobCells& cells,
                      uint64_t tile_points = kDefaultTilePoints);

// As run_filter, with the tiling fixed by the caller (tests, benchmarks).
MarkResult run_filter_with(const PointCloud& cloud, FilterKind kind, const FilterParams& params,
                           const std::optional<Region>& target, const ClassMask& visibility,
                           FilterJobCells& cells, uint64_t tile_points);

// Runs a tool over a candidate list chosen by the caller (the chains apply marks to the
// very candidates the tool saw).
MarkResult run_filter_on(const PointCloud& cloud, FilterKind kind, const FilterParams& params,
                         std::span<const uint32_t> candidates, FilterJobCells& cells, uint64_t tile_points);

}  // namespace zelphar
