#pragma once
// Roof points over smooth raised ground cells.

#include <cstdint>
#include <span>
#include <vector>

#include "zelphar/filter_types.h"

namespace zelphar {

inline constexpr double kMaxBuildingCells = 12'000'000.0;

// Roof points: candidates over smooth raised 0.5 m cells forming at least min_area.
Result<std::vector<uint8_t>> find_buildings(std::span<const Vec3f> positions, std::span<const uint8_t> ground,
                                            std::span<const uint8_t> candidate, float min_height,
                                            float smoothness, double min_area);

}  // namespace zelphar
