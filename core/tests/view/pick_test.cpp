#include "zelphar/pick.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numeric>
#include <vector>

namespace zelphar {
namespace {

// clip = (x, y, z, 1): on a 200 x 200 view a point (x, y, z) lands on screen point
// ((x + 1) x 100, (1 - y) x 100) at depth z.
constexpr Mat4 kFlat{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

struct Scene {
  std::vector<Vec3f> positions;
  std::vector<uint8_t> classes;
  ClassMask visible = all_classes_mask();
  std::optional<Region> region;

  PickScene view() const { return {positions, classes, visible, region ? &*region : nullptr}; }
  void add(Vec3f p, uint8_t c = 2) {
    positions.push_back(p);
    classes.push_back(c);
  }
  std::vector<uint32_t> all() const {
    std::vector<uint32_t> ids(positions.size());
    std::iota(ids.begin(), ids.end(), 0u);
    return ids;
  }
};

// A screen point of the flat matrix, as a position.
Vec3f at(float sx, float sy, float depth) {
  return {sx / 100 - 1, 1 - sy / 100, depth};
}

PickQuery query(float cx, float cy, float radius = 8, const Mat4& m = kFlat) {
  return {m, cx, cy, 200, 200, radius};
}

std::optional<uint32_t> pick(const Scene& s, const PickQuery& q) {
  const std::vector<uint32_t> ids = s.all();
  return pick_nearest_point(s.view(), ids, q);
}

TEST(Pick, NearestToEyeWinsThenNearestToCursorThenEarliest) {
  struct Case {
    const char* name;
    std::vector<Vec3f> points;
    std::optional<uint32_t> expected;
  };
  const Case cases[] = {
      {"nearer the eye wins over nearer the cursor", {at(100, 100, 0.5f), at(104, 100, 0.3f)}, 1},
      {"depths within the tie band: nearer the cursor", {at(104, 100, 0.5f), at(101, 100, 0.5000005f)}, 1},
      {"same depth and distance: the earlier one", {at(103, 100, 0.5f), at(97, 100, 0.5f)}, 0},
      {"exactly at the radius is picked", {{0.125f, 0, 0.5f}}, 0},
      {"just beyond the radius is not", {{0.12501f, 0, 0.5f}}, std::nullopt},
      {"beyond the far plane", {at(100, 100, 1.01f)}, std::nullopt},
      {"before the near plane", {at(100, 100, -0.01f)}, std::nullopt},
      {"depth -0 counts as 0", {at(100, 100, -0.0f)}, 0},
      {"a point that is not finite", {{NAN, 0, 0.5f}, at(100, 100, 0.9f)}, 1},
  };
  for (const Case& c : cases) {
    Scene s;
    for (const Vec3f& p : c.points) s.add(p);
    EXPECT_EQ(pick(s, query(100, 100, 12.5f)), c.expected) << c.name;
  }
}

TEST(Pick, PointsThatAreNotDrawnAreNeverPicked) {
  Scene s;
  s.add(at(100, 100, 0.5f), 6);
  s.visible[6] = 0;
  EXPECT_EQ(pick(s, query(100, 100)), std::nullopt) << "hidden class";
  s.visible[6] = 2;
  EXPECT_EQ(pick(s, query(100, 100)), std::nullopt) << "only a table byte of exactly 1 shows";
  s.visible[6] = 1;
  ASSERT_EQ(pick(s, query(100, 100)), 0u);

  const Vec3f p = s.positions[0];
  s.region = Region{std::nullopt, std::nullopt, RectangleShape{p.x + 1, p.y + 1, p.x + 2, p.y + 2}, true};
  EXPECT_EQ(pick(s, query(100, 100)), std::nullopt) << "outside a keep-inside region";
  s.region->select_inside = false;
  EXPECT_EQ(pick(s, query(100, 100)), 0u) << "outside a keep-outside region";
  s.region = Region{p.z + 0.1, std::nullopt, RectangleShape{p.x - 1, p.y - 1, p.x + 1, p.y + 1}, true};
  EXPECT_EQ(pick(s, query(100, 100)), std::nullopt) << "below the height band";
  s.region->z_min = p.z;
  s.region->z_max = p.z;
  EXPECT_EQ(pick(s, query(100, 100)), 0u) << "on the band's limits";

  const std::vector<uint32_t> ids{7, 1000000, 0};
  EXPECT_EQ(pick_nearest_point(s.view(), ids, query(100, 100)), 0u) << "indices past the cloud skipped";
}

TEST(Pick, RefusesUnusableQueries) {
  Scene s;
  s.add(at(100, 100, 0.5f));
  Mat4 nan_matrix = kFlat;
  nan_matrix[5] = NAN;
  const PickQuery bad[] = {
      query(NAN, 100),
      query(100, 100, -1),
      query(100, 100, INFINITY),
      query(100, 100, 1e30f),  // its square is not finite
      query(100, 100, 8, nan_matrix),
      {kFlat, 100, 100, 0, 200, 8},
      {kFlat, 100, 100, 200, INFINITY, 8},
  };
  for (const PickQuery& q : bad) EXPECT_EQ(pick(s, q), std::nullopt);
  EXPECT_EQ(pick_nearest_point(s.view(), {}, query(100, 100)), std::nullopt);
}

TEST(Pick, BehindTheEyeIsNeverPicked) {
  // w = -z: a point with z >= 0 lies on or behind the eye plane.
  const Mat4 persp{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0.5f, -1, 0, 0, 0, 0};
  Scene s;
  s.add({0, 0, 0.5f});
  s.add({0, 0, 0});
  EXPECT_EQ(pick(s, query(100, 100, 8, persp)), std::nullopt);
}

TEST(Pick, OrthographicCameraPrefersThePointNearerTheEye) {
  Camera cam;
  cam.ortho = 1;
  cam.pitch = 89.9;
  cam.yaw = 0;
  cam.distance = 50;
  cam.target = {0, 0, 0};
  const Mat4 vp = view_projection(cam, 200, 200);
  Scene s;
  s.add({0, 0, -2});
  s.add({0, 0, 3});  // higher, so nearer a camera looking down
  s.add({0, 0, 1});
  EXPECT_EQ(pick(s, query(100, 100, 8, vp)), 1u);
}

// Points spread over the view, each at its own depth (apart by more than the tie band),
// in an order unrelated to their depth.
Scene many_points(size_t n) {
  Scene s;
  s.positions.reserve(n);
  uint64_t state = 99;
  for (size_t i = 0; i < n; ++i) {
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    const float sx = 90 + static_cast<float>((state >> 33) % 2000) * 0.01f;
    const float sy = 90 + static_cast<float>((state >> 13) % 2000) * 0.01f;
    const size_t rank = (i * 7919) % n;
    s.add(at(sx, sy, 0.05f + static_cast<float>(rank) * (0.9f / static_cast<float>(n))));
  }
  return s;
}

TEST(Pick, ParallelSearchGivesTheSerialAnswer) {
  for (size_t n : {size_t{199'999}, size_t{200'000}, size_t{400'003}}) {
    const Scene s = many_points(n);
    const std::vector<uint32_t> ids = s.all();
    for (const PickQuery& q : {query(100, 100, 0.5f), query(93, 107, 2), query(100, 100, 30)}) {
      const std::optional<uint32_t> serial = pick_nearest_point(s.view(), ids, q);
      ASSERT_TRUE(serial.has_value());
      EXPECT_EQ(pick_nearest_point_parallel(s.view(), ids, q), serial) << n << " candidates";
    }
  }
}

}  // namespace
}  // namespace zelphar
