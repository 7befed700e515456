#include "filters/floating.h"

#include <gtest/gtest.h>

#include <cmath>

namespace zelphar {
namespace {

// Flat ground classified 2 at 0.2 m spacing with, also classified 2 by mistake, a tree
// crown over ground at (10, 10) and a 6 m × 6 m roof 4 m up at (30..36, 30..36) with no
// ground beneath it.
struct Scene {
  std::vector<Vec3f> pos;
  std::vector<uint8_t> truth;  // 0 ground, 1 crown, 2 roof
  void add(double x, double y, double z, uint8_t t) {
    pos.push_back({static_cast<float>(x), static_cast<float>(y), static_cast<float>(z)});
    truth.push_back(t);
  }
};

// Grid coordinate k·step, decided on the float that is stored.
float at(int k, double step) {
  return static_cast<float>(k * step);
}

Scene scene(double roof_side = 6.0) {
  Scene s;
  const float end = static_cast<float>(30 + roof_side);
  for (int j = 0; j < 250; ++j) {
    for (int i = 0; i < 250; ++i) {
      const float x = at(i, 0.2), y = at(j, 0.2);
      const bool under_roof = x >= 30 && x < end && y >= 30 && y < end;
      s.add(x, y, under_roof ? 4.0 : 0.01 * std::sin(x * 7 + y * 3), under_roof ? 2 : 0);
    }
  }
  for (double y = 9; y < 11; y += 0.25) {
    for (double x = 9; x < 11; x += 0.25) s.add(x + 0.05, y + 0.05, 6.0 + 0.3 * std::sin(x * 5), 1);
  }
  return s;
}

TEST(FloatingGround, CrownAndRoofButNotTheGround) {
  const Scene s = scene();
  const auto marks = find_floating_ground(s.pos, 0.5f, 1.0f, 300.0);
  ASSERT_TRUE(marks) << marks.err().text;
  for (size_t i = 0; i < s.pos.size(); ++i)
    EXPECT_EQ((*marks)[i], s.truth[i] != 0) << i << " " << int{s.truth[i]};
}

TEST(FloatingGround, LargePatchIsNoRoof) {
  // 6 m × 6 m = 144 cells: beyond an area limit of 30 m² (120 cells) it is no roof.
  const Scene s = scene();
  const auto marks = find_floating_ground(s.pos, 0.5f, 1.0f, 30.0);
  ASSERT_TRUE(marks);
  for (size_t i = 0; i < s.pos.size(); ++i) {
    if (s.truth[i] == 2) {
      EXPECT_EQ((*marks)[i], 0) << i;
    }
  }
}

TEST(FloatingGround, TreeGapMustExceedTheSetting) {
  // Three ground points within 0.3 m, then a gap of exactly 0.5 m, then more.
  const std::vector<Vec3f> cell = {
      {0.1f, 0.1f, 0}, {0.2f, 0.1f, 0.1f}, {0.3f, 0.1f, 0.2f}, {0.2f, 0.2f, 0.7f}, {0.2f, 0.3f, 0.8f}};
  EXPECT_EQ(*find_floating_ground(cell, 0.5f, 1.0f, 300.0), std::vector<uint8_t>(5, 0));
  EXPECT_EQ(*find_floating_ground(cell, 0.49f, 1.0f, 300.0), (std::vector<uint8_t>{0, 0, 0, 1, 1}));
}

TEST(FloatingGround, Settings) {
  const std::vector<Vec3f> one = {{0, 0, 0}};
  EXPECT_TRUE(find_floating_ground({}, 0, 0, -1)->empty());  // nothing to check without points
  EXPECT_EQ(find_floating_ground(one, 0, 1, 300).err().text, "設定の値が正しくありません");
  EXPECT_EQ(find_floating_ground(one, 0.5f, NAN, 300).err().text, "設定の値が正しくありません");
  EXPECT_EQ(find_floating_ground(one, 0.5f, 1, -1).err().text, "設定の値が正しくありません");
  EXPECT_TRUE(find_floating_ground(one, 0.5f, 1, 0));
  const std::vector<Vec3f> wide = {{0, 0, 0}, {3000, 3000, 0}};
  EXPECT_EQ(find_floating_ground(wide, 0.5f, 1, 300).err().text, "範囲が広すぎます。区画に分けてください");
}

}  // namespace
}  // namespace zelphar
