#pragma once
// A survey scene for the benchmarks: hilly ground, buildings up to 50 m across, stands of
// trees, low bushes, and 2 % noise of which a third lies below the ground; the same points
// on every run. Density in points per square metre (airborne 1-5, drone 20-200).

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "zelphar/point_cloud.h"

namespace bench {

struct SceneRng {
  uint64_t s = 88172645463325252ULL;
  double operator()() {
    s ^= s << 13;
    s ^= s >> 7;
    s ^= s << 17;
    return static_cast<double>(s >> 11) / 9007199254740992.0;
  }
};

inline double hill_height(double x, double y) {
  return 12.0 * std::sin(x / 140.0) * std::cos(y / 110.0) + 0.03 * x + 2.0 * std::sin(y / 19.0 + x / 27.0);
}

inline std::vector<zelphar::Vec3f> survey_scene(size_t n, double density) {
  SceneRng r;
  const double side = std::sqrt(static_cast<double>(n) / density);
  struct Box {
    double x, y, w, d, h;
  };
  std::vector<Box> boxes;
  for (size_t k = 0; k < static_cast<size_t>(side * side / 6000); ++k)
    boxes.push_back({r() * side, r() * side, 8 + 42 * r(), 8 + 42 * r(), 3 + 20 * r()});
  std::vector<zelphar::Vec3f> pos;
  pos.reserve(n);
  while (pos.size() < n) {
    const double x = r() * side, y = r() * side, g = hill_height(x, y), u = r();
    double z = g + 0.03 * (r() - 0.5);
    for (const Box& b : boxes) {
      if (x >= b.x && x <= b.x + b.w && y >= b.y && y <= b.y + b.d) z = hill_height(b.x, b.y) + b.h;
    }
    if (u < 0.02) {
      z = u < 0.02 / 3 ? g - (0.5 + 5 * r()) : g + 5 + 60 * r();  // noise, a third below the ground
    } else if (u < 0.25 && std::sin(x / 31.0) * std::cos(y / 23.0) > 0.5) {
      z = g + 2 + 18 * r();  // tree canopy
    } else if (u < 0.35 && std::sin(x / 7.0 + 1) * std::cos(y / 5.0) > 0.7) {
      z = g + 1.2 * r();  // bushes
    }
    pos.push_back({static_cast<float>(x), static_cast<float>(y), static_cast<float>(z)});
  }
  // In the order a scanner records them: flight lines 400 m wide along x, each swept across
  // in lines of 1 m, back and forth.
  auto before = [](const zelphar::Vec3f& a, const zelphar::Vec3f& b) {
    const int64_t fa = static_cast<int64_t>(a.y / 400), fb = static_cast<int64_t>(b.y / 400);
    if (fa != fb) return fa < fb;
    const int64_t la = static_cast<int64_t>(a.x), lb = static_cast<int64_t>(b.x);
    if (la != lb) return la < lb;
    return (la % 2 == 0) ? a.y < b.y : a.y > b.y;
  };
  std::sort(pos.begin(), pos.end(), before);
  return pos;
}

}  // namespace bench
