#pragma once
// The slope stage of the ground filter: decides which points that the strict ground run
// marked are ground after all (steep patches, bridged gaps, lowest layers).

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "zelphar/point_cloud.h"
#include "zelphar/result.h"

namespace zelphar {

// One byte per point, nonzero = give back to the ground. Masks: 1 = ground by the strict
// (user slope) and by the lenient (slope 0.15) run.
Result<std::vector<uint8_t>> slope_pass(std::span<const Vec3f> positions,
                                        std::span<const uint8_t> strict_ground,
                                        std::span<const uint8_t> lenient_ground);

inline constexpr double kMaxSlopeGridCells = 60'000'000.0;

// The widest square plan extent (metres) whose every slope grid fits the cap.
inline constexpr double kMaxSlopeTileEdge = 3800.0;

}  // namespace zelphar
