#pragma once
// Saving points as text: north, east, elevation, [r g b,] class separated by blanks.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>

#include "zelphar/point_cloud.h"
#include "zelphar/result.h"
#include "zelphar/save.h"

namespace zelphar {

struct TextSaveInput {
  Vec3d origin;
  std::span<const Vec3f> positions;
  std::span<const uint8_t> classes;
  std::optional<std::span<const Rgba>> colours;       // alpha not written
  std::optional<std::span<const uint8_t>> selection;  // nonzero: write the point
  bool x_is_north = false;                            // true only for LAS clouds in survey axis order
};

// Writes the points to a new file at `destination`, never replacing one; returns the
// number of points written.
Result<uint64_t> save_points_text(const std::filesystem::path& destination, const TextSaveInput& input,
                                  const ProgressSink& progress);

}  // namespace zelphar
