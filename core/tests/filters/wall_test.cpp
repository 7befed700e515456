#include "filters/wall.h"

#include <gtest/gtest.h>

#include <cmath>

#include "support/scenes.h"
#include "zelphar/filter.h"

namespace zelphar {
namespace {

// A road at z = 0 (x < 20), a 60° embankment rising 3 m, and the upper ground at z = 3.
// Ground points have class 2, the embankment class 1 (as a ground filter leaves it).
struct Embankment {
  std::vector<Vec3f> pos;
  std::vector<uint8_t> cls;
  void add(double x, double y, double z, uint8_t c) {
    pos.push_back({static_cast<float>(x), static_cast<float>(y), static_cast<float>(z)});
    cls.push_back(c);
  }
};

constexpr double kRun = 3.0 / 1.7320508;  // plan width of the slope

Embankment embankment(uint8_t slope_class = 1) {
  Embankment e;
  for (double y = 0; y < 12; y += 0.2) {
    for (double x = 12; x < 20; x += 0.2) e.add(x, y, 0.0, 2);
    for (double x = 20 + kRun + 0.1; x < 28; x += 0.2) e.add(x, y, 3.0, 2);
  }
  for (double y = 1; y < 11; y += 0.08) {
    for (double x = 20.01; x < 20 + kRun; x += 0.08) e.add(x, y, (x - 20) * 1.7320508, slope_class);
  }
  return e;
}

TEST(WallGround, EmbankmentBesideTheRoadBecomesGround) {
  Embankment e = embankment();
  // A low-noise point and a bush on the slope: never marked.
  e.add(20.5, 5.0, 0.5 * 1.7320508 - 0.05, 7);
  e.add(20.6, 6.0, 0.6 * 1.7320508 + 0.02, 5);
  const auto marks = find_wall_ground(e.pos, e.cls, std::nullopt);
  ASSERT_TRUE(marks) << marks.err().text;
  size_t slope = 0, slope_marked = 0;
  for (size_t i = 0; i < e.pos.size(); ++i) {
    if (e.cls[i] == 1) {
      ++slope;
      slope_marked += (*marks)[i];
    } else {
      EXPECT_EQ((*marks)[i], 0) << i << " class " << int{e.cls[i]};
    }
  }
  EXPECT_GT(slope_marked, slope * 95 / 100) << slope_marked << " of " << slope;
}

TEST(WallGround, NothingWithoutGroundButClassThreeByFlag) {
  Embankment e = embankment();
  for (uint8_t& c : e.cls) c = c == 2 ? 1 : c;
  const auto marks = find_wall_ground(e.pos, e.cls, std::nullopt);
  ASSERT_TRUE(marks);
  for (uint8_t m : *marks) ASSERT_EQ(m, 0);

  // Through the tiled driver with "赤（分類3）の点も地面にする": the red points are marked all the same.
  PointCloud c;
  c.positions = e.pos;
  c.classes = e.cls;
  c.classes[3] = 3;
  c.classes[9] = 3;
  FilterParams p;
  p.wall_class3_to_ground = 1;
  ProgressCells cells;
  const MarkResult r = run_filter_with(c, FilterKind::Wall, p, std::nullopt, all_classes_mask(), cells, 1000);
  ASSERT_TRUE(r) << r.err().text;
  EXPECT_EQ(*r, (std::vector<uint32_t>{3, 9}));
}

TEST(WallGround, InputEdges) {
  const std::vector<Vec3f> one = {{1, 2, 3}};
  EXPECT_EQ(find_wall_ground(one, std::vector<uint8_t>{1, 2}, std::nullopt).err().text, "点の数が合いません");
  EXPECT_EQ(*find_wall_ground(one, std::vector<uint8_t>{1}, std::nullopt), std::vector<uint8_t>{0});
  const std::vector<Vec3f> two = {{0, 0, 0}, {0, 0, NAN}};
  EXPECT_EQ(find_wall_ground(two, std::vector<uint8_t>{7, 7}, std::nullopt).err().text,
            "座標に数値でない点があります");
  const std::vector<Vec3f> low = {{0, 0, 0}, {5000, 5000, 0}};
  EXPECT_EQ(*find_wall_ground(low, std::vector<uint8_t>{7, 7}, std::nullopt), (std::vector<uint8_t>{0, 0}));
  // 5,000 m × 5,000 m: 20001 × 20001 cells of 0.25 m.
  EXPECT_EQ(find_wall_ground(low, std::vector<uint8_t>{1, 2}, std::nullopt).err().text,
            "範囲が広すぎます（20001×20001マス）。範囲を切り出してから使ってください");
  // Extents beyond 64-bit cell counts (the single-precision width overflows to infinity
  // at the ends of the float range) still give whole numbers, saturated.
  const std::vector<Vec3f> huge = {{-3e38f, 0, 0}, {3e38f, 1e30f, 0}};
  EXPECT_EQ(find_wall_ground(huge, std::vector<uint8_t>{1, 2}, std::nullopt).err().text,
            "範囲が広すぎます（18446744073709551615×18446744073709551615マス）。範囲を切り出してから使ってく"
            "ださい");
}

TEST(WallGround, EdgeExtensionOnlyAboveTheLimit) {
  // A gentle ramp (0.8 m per metre, below the wall steepness) beyond the upper ground,
  // with class 1 points: the extension grows the ground over it when the limit allows.
  Embankment e = embankment();
  for (double y = 1; y < 11; y += 0.1) {
    for (double x = 28; x < 31; x += 0.1) e.add(x, y, 3.0 + 0.15 * (x - 28), 1);
  }
  const auto base = find_wall_ground(e.pos, e.cls, std::nullopt);
  const auto low_limit = find_wall_ground(e.pos, e.cls, 0.0f);
  const auto high_limit = find_wall_ground(e.pos, e.cls, 100.0f);
  ASSERT_TRUE(base && low_limit && high_limit);
  EXPECT_EQ(*high_limit, *base);
  size_t extra = 0;
  for (size_t i = 0; i < e.pos.size(); ++i) extra += (*low_limit)[i] && !(*base)[i];
  EXPECT_GT(extra, 0u);
}

}  // namespace
}  // namespace zelphar
