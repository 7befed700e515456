#pragma once
// Height of each point above a ground model made from the ground points.

#include <cstdint>
#include <span>
#include <vector>

#include "zelphar/filter_types.h"

namespace zelphar {

inline constexpr double kMaxHeightCells = 20'000'000.0;
inline constexpr const char* kNoGroundPointsText =
    "地面（分類2）の点がありません。先に地面の分類をしてください";

// Height above a ground model made from the ground-flagged points (0.5 m cells, gaps
// filled up to 30 m from measured ground), per point; NaN where no ground reaches.
Result<std::vector<float>> find_height_band(std::span<const Vec3f> positions,
                                            std::span<const uint8_t> ground);

}  // namespace zelphar
