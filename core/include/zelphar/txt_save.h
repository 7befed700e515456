#pragma once
// Saving points as text: north, east, elevation, [r g b,] class separated by blanks.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>

#include "zelphar/point_cloud.h"
#include "zelphar/result.h"

namespace zelphar {

inline constexpr const char* kSaveDestinationExistsText = "保存先は既に存在します";
inline constexpr const char* kSaveLengthMismatchText = "点の情報の長さがそろっていません";
inline constexpr const char* kSaveCancelledText = "保存を中断しました";
inline constexpr const char* kSaveNothingText = "書き出す点がありません";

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
