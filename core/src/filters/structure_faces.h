#pragma once
// Steep thin faces (walls, steep slopes).

#include <cstdint>
#include <span>
#include <vector>

#include "zelphar/filter_types.h"

namespace zelphar {

// Candidates whose neighbourhood within r (at least min_count points, the point itself
// included) fits a plane at least face_angle degrees steep and at most thickness thick.
MarkResult find_structure_surfaces(std::span<const Vec3f> positions, std::span<const uint32_t> candidates,
                                   double r, uint64_t min_count, double face_angle, double thickness,
                                   const ProgressSink& sink);

}  // namespace zelphar
