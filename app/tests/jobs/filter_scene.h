/*
 * Builds the same cloud on every call, from a generator with a fixed seed. The points are added in
 * the order terrain, roof, trees, birds, and tests rely on it to find the birds at the end. The
 * add lambda fills positions and is_ground together, so one index serves both.
 */
#pragma once
// A small scene with known ground for the filter tests: gently sloped terrain, a
// flat-roofed house, two trees and a few birds high above, every point unclassified.

#include <cmath>
#include <cstdint>
#include <vector>

#include "zelphar/point_cloud.h"

namespace zelphar_test {

inline double scene_terrain(double x, double y) {
  return 0.03 * x + 1.0 * std::sin(y / 20.0);
}

struct FilterScene {
  zelphar::PointCloud cloud;
  std::vector<bool> is_ground;
};

inline FilterScene filter_scene() {
  FilterScene s;
  uint64_t seed = 0x2545F4914F6CDD1DULL;
  auto jitter = [&seed] {  // deterministic, in [-0.5, 0.5)
    seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
    // The shift leaves 53 bits, which a double holds exactly; dividing by 2^53 gives [0, 1) before
    // the 0.5 is taken off.
    return static_cast<double>(seed >> 11) / 9007199254740992.0 - 0.5;
  };
  auto add = [&s](double x, double y, double z, bool ground) {
    s.cloud.positions.push_back({static_cast<float>(x), static_cast<float>(y), static_cast<float>(z)});
    s.is_ground.push_back(ground);
  };
  for (double y = 0; y < 50; y += 0.5) {
    for (double x = 0; x < 60; x += 0.5) {
      const double px = x + 0.1 * jitter(), py = y + 0.1 * jitter();
      add(px, py, scene_terrain(px, py) + 0.02 * jitter(), true);
    }
  }
  const double base = scene_terrain(26, 20);
  for (double y = 15; y <= 25; y += 0.25) {
    for (double x = 20; x <= 32; x += 0.25) add(x, y, base + 6.0 + 0.02 * jitter(), false);
  }
  for (int t = 0; t < 2; ++t) {
    const double cx = 10 + 35 * t, cy = 42;
    for (int k = 0; k < 300; ++k) {
      // The square root spreads the points evenly over the disc; a plain random radius would crowd
      // them at the centre.
      const double a = 6.283185307179586 * (jitter() + 0.5), r = 2.0 * std::sqrt(jitter() + 0.5);
      add(cx + r * std::cos(a), cy + r * std::sin(a), scene_terrain(cx, cy) + 2 + 6 * (jitter() + 0.5),
          false);
    }
  }
  for (int k = 0; k < 6; ++k) add(5 + 9 * k, 8 + 5 * k, 40.0, false);
  s.cloud.classes.assign(s.cloud.positions.size(), 0);
  // Counted after the classes are set, so that the histogram agrees with them.
  s.cloud.class_histogram = zelphar::count_classes(s.cloud.classes);
  return s;
}

}  // namespace zelphar_test
