#include "filters/review.h"

#include <gtest/gtest.h>

#include <cmath>

namespace zelphar {
namespace {

// Flat ground (class 2) at 0.25 m spacing with two holes holding class-1 points only: a
// rock of side `big` and a small one of side `small`.
struct Scene {
  std::vector<Vec3f> pos;
  std::vector<uint8_t> ground, non_ground;
  void add(double x, double y, double z, uint8_t cls) {
    pos.push_back({static_cast<float>(x), static_cast<float>(y), static_cast<float>(z)});
    ground.push_back(cls == 2);
    non_ground.push_back(cls == 1);
  }
};

bool inside(double x, double y, double x0, double side) {
  return x >= x0 && x < x0 + side && y >= x0 && y < x0 + side;
}

Scene scene(double big, double small) {
  Scene s;
  for (double y = 0.05; y < 40; y += 0.25) {
    for (double x = 0.05; x < 40; x += 0.25) {
      if (inside(x, y, 10, big)) {
        // Two stray points far below, a dense rock top, then a bush 2 m up.
        s.add(x, y, 0.5 + 0.02 * std::sin(13 * x), 1);
        if (std::fmod(x + y, 2.0) < 0.3) s.add(x, y, 2.5, 1);
      } else if (inside(x, y, 30, small)) {
        s.add(x, y, 0.4, 1);
      } else {
        s.add(x, y, 0.0, 2);
      }
    }
  }
  return s;
}

TEST(ReviewPoints, HoleRingedByGroundMarksItsLowestLayer) {
  // 5 m × 5 m = 100 cells ≥ 80; 4 m × 4 m = 64 cells < 80 is ignored.
  const Scene s = scene(5.0, 4.0);
  const auto marks = find_review_points(s.pos, s.ground, s.non_ground);
  ASSERT_TRUE(marks) << marks.err().text;
  for (size_t i = 0; i < s.pos.size(); ++i) {
    const Vec3f p = s.pos[i];
    const bool rock_top = inside(p.x, p.y, 10, 5.0) && p.z < 1.0f;
    EXPECT_EQ((*marks)[i], rock_top) << p.x << " " << p.y << " " << p.z;
  }
}

TEST(ReviewPoints, BaseSkipsStrayPointsBelowAFiveLayer) {
  // One cell: two strays at −1 m, then five points within 0.3 m at 0, then one at 0.6.
  std::vector<Vec3f> pos;
  std::vector<uint8_t> ground, non_ground;
  for (double y = 0.05; y < 12; y += 0.25) {
    for (double x = 0.05; x < 12; x += 0.25) {
      const bool hole = x > 3 && x < 8 && y > 3 && y < 8;
      pos.push_back({static_cast<float>(x), static_cast<float>(y), hole ? 0.0f : -0.2f});
      ground.push_back(!hole);
      non_ground.push_back(hole);
    }
  }
  const size_t first = pos.size();
  for (float z : {-1.0f, -0.9f, 0.05f, 0.1f, 0.15f, 0.2f, 0.6f}) {
    pos.push_back({5.1f, 5.1f, z});
    ground.push_back(0);
    non_ground.push_back(1);
  }
  const auto marks = find_review_points(pos, ground, non_ground);
  ASSERT_TRUE(marks);
  // The cell of (5.1, 5.1) also holds the grid point at (5.05, 5.05, 0): the five-point
  // layer starts at 0, so the strays stay unmarked and 0.6 is beyond 0.5 above it.
  const std::vector<uint8_t> expected = {0, 0, 1, 1, 1, 1, 0};
  for (size_t k = 0; k < expected.size(); ++k) EXPECT_EQ((*marks)[first + k], expected[k]) << k;
}

TEST(ReviewPoints, InputChecks) {
  const std::vector<Vec3f> one = {{0, 0, NAN}};
  const std::vector<uint8_t> f = {0};
  EXPECT_TRUE(find_review_points(one, f, f));  // z takes no part in the check
  EXPECT_EQ(find_review_points(one, f, std::vector<uint8_t>{}).err().text, "点の数が合いません");
  const std::vector<Vec3f> wide = {{0, 0, 0}, {4000, 4000, 0}};
  const std::vector<uint8_t> two = {0, 0};
  EXPECT_EQ(find_review_points(wide, two, two).err().text, "範囲が広すぎます。区画に分けてください");
}

}  // namespace
}  // namespace zelphar
