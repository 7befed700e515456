#pragma once
// The classification filters' shared vocabulary: which tool (FilterKind), all settings of
// all tools (FilterParams) and what a tool returns (MarkResult).

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "zelphar/point_cloud.h"
#include "zelphar/progress.h"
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

// FNV-1a over the marks: a change of any mark or of their order changes it (tests and
// benchmarks pin large results by it).
uint64_t marks_hash(std::span<const uint32_t> marks);

// The target range used when the user has drawn none: every plan position.
Region whole_plane_region();

// One flag per class code from the table's visible flags; codes beyond the table are visible.
ClassMask class_visibility(std::span<const uint8_t> visible_flags);

}  // namespace zelphar
