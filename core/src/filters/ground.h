#pragma once
// The ground filter: points standing too high above a progressively opened lowest
// surface, and the per-tile pipeline that adds the noise step and the slope stage.

#include <cstdint>
#include <span>
#include <vector>

#include "zelphar/filter.h"

namespace zelphar {

// The entry check shared by the ground filter and the structure faces.
Status check_candidates_ground(std::span<const Vec3f> positions, std::span<const uint32_t> candidates,
                               const ProgressSink& sink);

// The candidates that stand at least s·w + t above the surface opened with square windows
// up to w wide on cells of width g. Ascending.
MarkResult find_non_ground(std::span<const Vec3f> positions, std::span<const uint32_t> candidates, double g,
                           double s, double w, double t, const ProgressSink& sink);

// The radii (in cells) of the progressive opening: 1, 2, 4, 8, 16, 32 up to r, then r.
std::vector<int64_t> opening_radii(double g, double w);

// The opened surface height at each listed point's cell (same order as `ids`). Settings
// must already be valid and the list non-empty.
std::vector<float> opened_surface_at(std::span<const Vec3f> positions, std::span<const uint32_t> ids,
                                     double g, double w);

// Noise marks (ascending, taken over) plus the non-ground points of the kept rest that the
// slope stage does not give back.
MarkResult ground_tile_pipeline(std::span<const Vec3f> positions, std::span<const uint32_t> tile,
                                std::vector<uint32_t> noise_marks, const FilterParams& params,
                                const ProgressSink& sink);

// Per-tile callbacks of kinds 8 (statistical noise k 12, ×2.0) and 13 (the user's radius noise).
MarkResult ground_tile(std::span<const Vec3f> positions, std::span<const uint32_t> tile,
                       const FilterParams& params, const ProgressSink& sink);
MarkResult auto_ground_tile(std::span<const Vec3f> positions, std::span<const uint32_t> tile,
                            const FilterParams& params, const ProgressSink& sink);

// The widest plan extent whose opening runs on the dense grid at cell width g.
double ground_max_dense_extent(double g);

inline constexpr double kLenientGroundSlope = 0.15;
inline constexpr uint64_t kGroundNoiseK = 12;
inline constexpr double kGroundNoiseMultiplier = 2.0;

}  // namespace zelphar
