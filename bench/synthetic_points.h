#pragma once
// Synthetic cloud positions for the benchmarks: a 2 km square of ground, heights 0 to 50 m,
// the same points on every run.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "zelphar/point_cloud.h"

namespace bench {

inline std::vector<zelphar::Vec3f> synthetic_points(size_t n) {
  std::vector<zelphar::Vec3f> pos(n);
  uint64_t s = 12345;
  for (zelphar::Vec3f& p : pos) {
    s = s * 6364136223846793005ULL + 1442695040888963407ULL;
    p.x = static_cast<float>((s >> 40) % 2000000) * 0.001f - 1000.0f;
    p.y = static_cast<float>((s >> 16) % 2000000) * 0.001f - 1000.0f;
    p.z = static_cast<float>(s % 50000) * 0.001f;
  }
  return pos;
}

}  // namespace bench
