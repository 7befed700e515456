// The TINs a fixed scene gives, as fingerprints: the work around the triangulation runs on
// all cores and must hand over the same vertices in the same order, and read back the same
// faces, as a one-thread run and as the builds before it; likewise the density grid.

#include <gtest/gtest.h>
#include <tbb/global_control.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <span>
#include <vector>

#include "support/scenes.h"
#include "zelphar/cdt_cgal.h"
#include "zelphar/delaunay_cgal.h"
#include "zelphar/density.h"
#include "zelphar/tin_build.h"

namespace zelphar {
namespace {

#ifdef _WIN32
constexpr bool kWindowsBuild = true;
#else
constexpr bool kWindowsBuild = false;
#endif

struct Fingerprint {
  uint64_t h = 14695981039346656037ull;
  template <class T>
  void add(std::span<const T> values) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(values.data());
    for (size_t i = 0; i < values.size_bytes(); ++i) h = (h ^ bytes[i]) * 1099511628211ull;
    const uint64_t n = values.size();
    for (int k = 0; k < 8; ++k) h = (h ^ ((n >> (8 * k)) & 0xff)) * 1099511628211ull;
  }
};

uint64_t fingerprint(const Tin& t) {
  Fingerprint f;
  f.add(std::span<const Vec3f>(t.vertices));
  f.add(std::span<const uint32_t>(t.triangles));
  f.add(std::span<const uint32_t>(t.source));
  return f.h;
}

uint64_t next(uint64_t& s) {
  s = s * 6364136223846793005ull + 1442695040888963407ull;
  return s >> 33;
}

// Jittered ground at about 2.4 points per square metre with a few non-ground points;
// coordinates are exact binary fractions so no library rounding enters the scene.
test::ClassedPoints ground(size_t n, double side) {
  test::ClassedPoints c;
  uint64_t s = 2026;
  for (size_t i = 0; i < n; ++i) {
    const double x = static_cast<double>(next(s) % (static_cast<uint64_t>(side) * 1024)) / 1024.0;
    const double y = static_cast<double>(next(s) % (static_cast<uint64_t>(side) * 1024)) / 1024.0;
    const double z = x / 64.0 - y / 32.0 + static_cast<double>(next(s) % 256) / 1024.0;
    c.add(static_cast<float>(x), static_cast<float>(y), static_cast<float>(z), i % 37 == 0 ? 5 : 2);
  }
  return c;
}

// Crossing lines (crossing vertices, some within a millimetre of a line vertex), a line
// that repeats a point, and two lines meeting end to end on the same millimetre.
std::vector<Polyline3d> breaklines(double side) {
  std::vector<Polyline3d> lines;
  for (int k = 1; k < 8; ++k) {
    const double at = side * k / 8 + 0.25;
    lines.push_back({{5, at, 1}, {side / 2, at + 3.5, 2}, {side - 5, at, 1.5}});
    lines.push_back({{at, 5, 0.5}, {at, side - 5, 2.5}});
  }
  lines.push_back({{20, 20, 1}, {30, 20, 1}, {30, 20, 1.25}, {30, 40, 2}});
  lines.push_back({{30, 40.0004, 3}, {50, 60, 1}});
  lines.push_back({{side / 8 + 0.25, 100.0003, 4}, {side / 8 + 10, 90, 4}});
  lines.push_back({{100, 150.25, 1}, {110, 150.25, 1}});
  lines.push_back({{105.0004, 145, 2}, {105.0004, 155, 2}});
  return lines;
}

struct Case {
  const char* what;
  uint64_t expected;
  std::function<uint64_t()> run;
};

TEST(TinIdentity, SameTrianglesOnOneThreadAndMany) {
  const double side = 300;
  const test::ClassedPoints cloud = ground(220'000, side);
  ClassMask ground_only{};
  ground_only[2] = 1;
  const std::vector<Polyline3d> lines = breaklines(side);
  auto tin = [&](std::span<const Polyline3d> with, double max_edge) {
    auto t = tin_from_points(cloud.positions, cloud.classes, ground_only, std::nullopt, 1.0, max_edge, with,
                             no_progress());
    EXPECT_TRUE(t.ok()) << (t.ok() ? "" : t.err().text);
    return t.ok() ? fingerprint(*t) : 0;
  };
  // Positions with repeats and a NaN: the plain triangulation keeps one index per place.
  std::vector<PlanPoint> plan;
  for (size_t i = 0; i < 60'000; ++i) {
    const Vec3f& p = cloud.positions[i];
    plan.push_back({p.x, p.y});
    if (i % 1000 == 0) plan.push_back({p.x, p.y});
  }
  plan[77].x = std::numeric_limits<double>::quiet_NaN();
  auto plain_faces = [&] {
    auto faces = delaunay_triangles(plan);
    EXPECT_TRUE(faces.ok());
    Fingerprint f;
    if (faces.ok()) f.add(std::span<const TriangleIndices>(*faces));
    return f.h;
  };
  auto constrained = [&] {
    std::vector<PlanPoint> distinct;
    for (size_t i = 0; i < 900; ++i) distinct.push_back({cloud.positions[i].x, cloud.positions[i].y});
    std::vector<ConstraintEdge> edges;
    for (uint32_t i = 0; i + 1 < 600; i += 3) edges.push_back({i, i + 1});
    auto t = constrained_delaunay(distinct, edges, kMaxTinVertices);
    EXPECT_TRUE(t.ok());
    Fingerprint f;
    if (t.ok()) {
      f.add(std::span<const PlanPoint>(t->positions));
      f.add(std::span<const TriangleIndices>(t->faces));
    }
    return f.h;
  };
  // Zeros of both signs at the low corner: the grid's origin keeps the sign one pass gives.
  test::ClassedPoints zeros = cloud;
  for (int k = 0; k < 5000; ++k) zeros.add(k % 2 ? -0.0f : 0.0f, k % 3 ? 0.0f : -0.0f, 1.0f);
  auto density = [&] {
    ClassMask all;
    all.fill(1);
    auto g = density_grid(zeros.positions, zeros.classes, all, std::nullopt, 0.5, no_progress());
    EXPECT_TRUE(g.ok());
    Fingerprint f;
    if (g.ok()) {
      const double frame[] = {g->origin_x, g->origin_y, g->cell, double(g->ncols), double(g->nrows)};
      f.add(std::span<const double>(frame));
      f.add(std::span<const uint32_t>(g->counts));
      f.add(std::span<const float>(g->mean_z));
    }
    return f.h;
  };
  const Case cases[] = {
      {"plain TIN", 0x52aad725cce1682eull, [&] { return tin({}, 0); }},
      {"plain TIN, longest edge 1.5 m", 0x936704e877db1094ull, [&] { return tin({}, 1.5); }},
      {"TIN with breaklines", 0xd3e8d21a846ede30ull, [&] { return tin(lines, 0); }},
      {"plain triangulation", 0x6f80660508b50bf8ull, plain_faces},
      // Crossings of constraints are constructed in floating point, and the Windows build
      // rounds a few of them apart from Linux's (same counts, other last bits): each has its own.
      {"constrained triangulation", kWindowsBuild ? 0x28871d9706f38c7aull : 0x9e42fda35ec6f2bbull,
       constrained},
      {"density grid", 0xdd4ab0d460c72b1dull, density},
  };
  for (const Case& c : cases) {
    const uint64_t many = c.run();
    uint64_t one = 0;
    {
      tbb::global_control limit(tbb::global_control::max_allowed_parallelism, 1);
      one = c.run();
    }
    EXPECT_EQ(many, one) << c.what;
    EXPECT_EQ(many, c.expected) << c.what << ": 0x" << std::hex << many;
  }
}

}  // namespace
}  // namespace zelphar
