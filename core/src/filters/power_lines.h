#pragma once
// Wire points: thin, long, nearly horizontal runs above the ground.

#include <cstdint>
#include <span>
#include <vector>

#include "zelphar/filter_types.h"

namespace zelphar {

// Wire points: raised candidates whose neighbourhood within r is thin, long and nearly
// horizontal, in connected runs at least min_length long.
Result<std::vector<uint8_t>> find_power_lines(std::span<const Vec3f> positions,
                                              std::span<const uint8_t> ground,
                                              std::span<const uint8_t> candidate, float min_height,
                                              float radius, float min_length);

}  // namespace zelphar
