#pragma once
// The noise tools: isolated points (radius), points far from their neighbours compared
// with the whole set (statistical outlier removal), and points clearly below the rest of
// their plan cell (low noise). Each takes the whole position array and a candidate list.

#include <cstdint>
#include <span>

#include "zelphar/filter.h"

namespace zelphar {

// Marks candidates with fewer than n other candidates within distance r.
MarkResult find_radius_noise(std::span<const Vec3f> positions, std::span<const uint32_t> candidates, double r,
                             uint64_t n, const ProgressSink& sink);

// Marks candidates whose mean distance to their k nearest candidates exceeds the set's
// mean of that distance by more than m standard deviations.
MarkResult find_sor_noise(std::span<const Vec3f> positions, std::span<const uint32_t> candidates, uint64_t k,
                          double m, const ProgressSink& sink);

// In each plan cell of width g, marks the lowest point when the next one is at least t higher.
MarkResult find_low_noise(std::span<const Vec3f> positions, std::span<const uint32_t> candidates, double g,
                          double t, const ProgressSink& sink);

// The cell edge of the statistical search: the mean spacing of the candidates spread
// evenly through their box, taken in as many dimensions as the box really has.
double sor_cell_edge(double wx, double wy, double wz, uint64_t n);

// Key that orders floats as IEEE total order (−0 before +0).
inline int32_t float_order_key(float v) {
  int32_t b;
  static_assert(sizeof b == sizeof v);
  __builtin_memcpy(&b, &v, sizeof b);
  return b < 0 ? static_cast<int32_t>(b ^ 0x7FFFFFFF) : b;
}

}  // namespace zelphar
