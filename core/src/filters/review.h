#pragma once
// Points to review: holes in the classified ground (patches with points but no ground,
// mostly surrounded by ground, as rocks leave them) and their lowest non-ground layer.

#include <cstdint>
#include <span>
#include <vector>

#include "zelphar/point_cloud.h"
#include "zelphar/result.h"

namespace zelphar {

// One mark byte per point (1 = to review). Flags: class 2, class 1.
Result<std::vector<uint8_t>> find_review_points(std::span<const Vec3f> positions,
                                                std::span<const uint8_t> ground,
                                                std::span<const uint8_t> non_ground);

inline constexpr double kMaxReviewCells = 60'000'000.0;

}  // namespace zelphar
