#pragma once
// Synthetic scenes with known truth for the filter tests: every point carries what it
// really is, so a test can count what a tool got right.

#include <cmath>
#include <cstdint>
#include <vector>

#include "zelphar/point_cloud.h"

namespace zelphar::test {

enum class Truth : uint8_t { Ground, Building, Tree, Wire, Noise, Wall };

// Positions with a class each (ground by default), for the surface builders.
struct ClassedPoints {
  std::vector<Vec3f> positions;
  std::vector<uint8_t> classes;
  void add(float x, float y, float z, uint8_t c = 2) {
    positions.push_back({x, y, z});
    classes.push_back(c);
  }
};

struct Scene {
  std::vector<Vec3f> positions;
  std::vector<Truth> truth;

  void add(double x, double y, double z, Truth t) {
    positions.push_back({static_cast<float>(x), static_cast<float>(y), static_cast<float>(z)});
    truth.push_back(t);
  }
  std::vector<uint32_t> all() const {
    std::vector<uint32_t> ids(positions.size());
    for (uint32_t i = 0; i < ids.size(); ++i) ids[i] = i;
    return ids;
  }
  std::vector<uint32_t> of(Truth t) const {
    std::vector<uint32_t> ids;
    for (uint32_t i = 0; i < truth.size(); ++i) {
      if (truth[i] == t) ids.push_back(i);
    }
    return ids;
  }
  PointCloud cloud(uint8_t cls = 1) const {
    PointCloud c;
    c.positions = positions;
    c.classes.assign(positions.size(), cls);
    return c;
  }
};

// Deterministic jitter in [-0.5, 0.5).
struct Jitter {
  uint64_t s = 0x1234567;
  double operator()() {
    s = s * 6364136223846793005ULL + 1442695040888963407ULL;
    return static_cast<double>(s >> 11) / 9007199254740992.0 - 0.5;
  }
};

// Ground on a square grid of `step` over [x0, x0 + w) × [y0, y0 + h), height z(x, y).
template <class Height>
void add_ground(Scene& s, double x0, double y0, double w, double h, double step, const Height& z, Jitter& j,
                double jitter = 0.3) {
  for (double y = y0; y < y0 + h; y += step) {
    for (double x = x0; x < x0 + w; x += step) {
      const double px = x + jitter * step * j(), py = y + jitter * step * j();
      s.add(px, py, z(px, py) + 0.02 * j(), Truth::Ground);
    }
  }
}

// A flat roof at height `top` above the ground height `base`, with four walls.
inline void add_box_building(Scene& s, double x0, double y0, double w, double d, double base, double top,
                             double step, Jitter& j) {
  for (double y = y0; y <= y0 + d; y += step) {
    for (double x = x0; x <= x0 + w; x += step)
      s.add(x + 0.1 * j(), y + 0.1 * j(), base + top + 0.02 * j(), Truth::Building);
  }
  for (double z = base + step; z < base + top; z += step) {
    for (double x = x0; x <= x0 + w; x += step) {
      s.add(x, y0, z, Truth::Building);
      s.add(x, y0 + d, z, Truth::Building);
    }
    for (double y = y0 + step; y < y0 + d; y += step) {
      s.add(x0, y, z, Truth::Building);
      s.add(x0 + w, y, z, Truth::Building);
    }
  }
}

// A tree: a loose crown of points between `low` and `high` above the ground height `base`.
inline void add_tree(Scene& s, double cx, double cy, double radius, double base, double low, double high,
                     int points, Jitter& j) {
  for (int k = 0; k < points; ++k) {
    const double a = 6.283185307179586 * (j() + 0.5), r = radius * std::sqrt(j() + 0.5);
    s.add(cx + r * std::cos(a), cy + r * std::sin(a), base + low + (high - low) * (j() + 0.5), Truth::Tree);
  }
}

// A wire between two points, one point every `step` metres.
inline void add_wire(Scene& s, Vec3d a, Vec3d b, double step) {
  const double len = std::hypot(b.x - a.x, b.y - a.y, b.z - a.z);
  const int n = static_cast<int>(len / step);
  for (int k = 0; k <= n; ++k) {
    const double t = static_cast<double>(k) / n;
    s.add(a.x + t * (b.x - a.x), a.y + t * (b.y - a.y), a.z + t * (b.z - a.z), Truth::Wire);
  }
}

}  // namespace zelphar::test
