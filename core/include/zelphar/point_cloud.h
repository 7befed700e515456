#pragma once
// The in-memory point cloud every part of the program works on. Its loaders need the
// geometry, the load limits and the progress contract with it, so they come along.

#include <array>
#include <cstdint>
#include <vector>

#include "zelphar/geometry.h"
#include "zelphar/load_limits.h"
#include "zelphar/point_blocks.h"
#include "zelphar/progress.h"
#include "zelphar/result.h"

namespace zelphar {

using ClassHistogram = std::array<uint64_t, 256>;

struct LasVersion {
  uint8_t major = 1;
  uint8_t minor = 2;
  friend bool operator==(const LasVersion&, const LasVersion&) = default;
};

// Plain data, owned by exactly one holder at a time and moved between threads whole.
// Point i is entry i of positions, classes and (when has_colour) colours.
struct PointCloud {
  std::vector<Vec3f> positions;  // world minus origin
  std::vector<uint8_t> classes;
  std::vector<Rgba> colours;  // empty unless has_colour; alpha always 255
  uint64_t source_point_count = 0;
  Vec3d bounds_min;  // as stated by the file header (world)
  Vec3d bounds_max;
  LasVersion las_version;
  uint8_t point_format = 0;
  bool has_colour = false;
  Vec3d origin;  // centre of the header bounds
  ClassHistogram class_histogram{};
  PointBlocks blocks;  // boxes of runs of positions for region tests, see update_point_blocks

  size_t size() const { return positions.size(); }
};

// Adds one to the count of class c, saturating at the largest value.
inline void histogram_add(ClassHistogram& h, uint8_t c) {
  if (h[c] != UINT64_MAX) ++h[c];
}

ClassHistogram count_classes(const std::vector<uint8_t>& classes);

}  // namespace zelphar
