#include <gtest/gtest.h>

#include <cmath>

#include "filters/features.h"
#include "zelphar/filter.h"

namespace zelphar {
namespace {

struct Scene {
  std::vector<Vec3f> pos;
  std::vector<uint8_t> cls;
  void add(double x, double y, double z, uint8_t c) {
    pos.push_back({static_cast<float>(x), static_cast<float>(y), static_cast<float>(z)});
    cls.push_back(c);
  }
  std::vector<uint8_t> flags(uint8_t c) const {
    std::vector<uint8_t> f(cls.size());
    for (size_t i = 0; i < cls.size(); ++i) f[i] = cls[i] == c;
    return f;
  }
  std::vector<uint8_t> candidates() const {
    std::vector<uint8_t> f(cls.size());
    for (size_t i = 0; i < cls.size(); ++i) f[i] = cls[i] < 2;
    return f;
  }
  PointCloud cloud() const {
    PointCloud c;
    c.positions = pos;
    c.classes = cls;
    return c;
  }
};

// Ground (class 2) at cell centres of the 0.5 m grid over [0, w) × [0, h), height z0,
// except inside the optional hole rectangle.
Scene flat_ground(int w, int h, double z0) {
  Scene s;
  for (int j = 0; j < 2 * h; ++j) {
    for (int i = 0; i < 2 * w; ++i) s.add(0.25 + 0.5 * i, 0.25 + 0.5 * j, z0, 2);
  }
  return s;
}

TEST(HeightBand, HeightsAboveTheGroundModel) {
  Scene s = flat_ground(20, 20, 1.0);
  s.add(5.25, 5.25, 3.5, 1);  // above a cell centre: 2.5
  s.add(2.0, 3.0, 1.5, 1);
  const auto h = find_height_band(s.pos, s.flags(2));
  ASSERT_TRUE(h) << h.err().text;
  EXPECT_FLOAT_EQ((*h)[s.pos.size() - 2], 2.5f);
  EXPECT_FLOAT_EQ((*h)[s.pos.size() - 1], 0.5f);
  EXPECT_FLOAT_EQ((*h)[0], 0.0f);
}

TEST(HeightBand, GroundReachesThirtyMetres) {
  // All ground in one cell at z = 2; a point 20 m away gets a height, one 40 m away none.
  Scene s;
  for (int k = 0; k < 4; ++k) s.add(0.1 + 0.1 * k, 0.2, 1.8 + 0.1333333 * k, 2);
  s.add(20.2, 0.2, 5.0, 1);
  s.add(40.2, 0.2, 5.0, 1);
  const auto h = find_height_band(s.pos, s.flags(2));
  ASSERT_TRUE(h);
  EXPECT_NEAR((*h)[4], 3.0f, 1e-4);
  EXPECT_TRUE(std::isnan((*h)[5]));
}

TEST(HeightBand, Errors) {
  const std::vector<Vec3f> one = {{0, 0, 0}};
  EXPECT_EQ(find_height_band(one, std::vector<uint8_t>{0}).err().text, kNoGroundPointsText);
  EXPECT_EQ(find_height_band(one, std::vector<uint8_t>{}).err().text, "点の数が合いません");
  const std::vector<Vec3f> wide = {{0, 0, 0}, {3000, 2000, 0}};
  EXPECT_EQ(find_height_band(wide, std::vector<uint8_t>{1, 0}).err().text,
            "範囲が広すぎます。区画に分けてください");
}

TEST(HeightBand, ToolMarksClassZeroAndOneInTheBand) {
  Scene s = flat_ground(20, 20, 0.0);
  const size_t first = s.pos.size();
  s.add(5.25, 5.25, 0.5, 1);   // at the upper bound: marked
  s.add(6.25, 5.25, 0.5, 3);   // class 3: never
  s.add(7.25, 5.25, 0.25, 0);  // class 0: marked
  s.add(8.25, 5.25, 0.6, 1);   // above the band
  ProgressCells cells;
  const MarkResult r = run_filter_with(s.cloud(), FilterKind::HeightBand, FilterParams{}, std::nullopt,
                                       all_classes_mask(), cells, 1000);
  ASSERT_TRUE(r) << r.err().text;
  EXPECT_EQ(*r, (std::vector<uint32_t>{static_cast<uint32_t>(first), static_cast<uint32_t>(first + 2)}));
}

// Ground all round and a flat roof of side × side grid cells, 5 m up, points every
// 0.125 m. The ground starts at 0, so the grid's cells are [0.5 k, 0.5 k + 0.5).
Scene house(int side_cells) {
  Scene s;
  const double x0 = 10, y0 = 10, side = 0.5 * side_cells;
  for (int j = 0; j < 60; ++j) {
    for (int i = 0; i < 60; ++i) {
      const double x = 0.5 * i, y = 0.5 * j;
      if (!(x >= x0 && x < x0 + side && y >= y0 && y < y0 + side)) s.add(x, y, 0.0, 2);
    }
  }
  for (int j = 0; j < 4 * side_cells; ++j) {
    for (int i = 0; i < 4 * side_cells; ++i) s.add(x0 + 0.0625 + 0.125 * i, y0 + 0.0625 + 0.125 * j, 5.0, 1);
  }
  return s;
}

TEST(Buildings, FlatRoofOfEightCellsButNotOfSix) {
  for (const int side : {8, 6}) {
    const Scene s = house(side);
    const auto flags = find_buildings(s.pos, s.flags(2), s.candidates(), 2.0f, 0.12f, 12.0);
    ASSERT_TRUE(flags) << flags.err().text;
    size_t roof = 0, marked = 0;
    for (size_t i = 0; i < s.pos.size(); ++i) {
      if (s.cls[i] == 1) {
        ++roof;
        marked += (*flags)[i];
      } else {
        EXPECT_EQ((*flags)[i], 0);
      }
    }
    EXPECT_EQ(marked, side == 8 ? roof : 0u) << side;
  }
}

TEST(Buildings, Settings) {
  const Scene s = house(8);
  EXPECT_EQ(find_buildings(s.pos, s.flags(2), s.candidates(), -1.0f, 0.12f, 12).err().text,
            "設定の値が正しくありません");
  EXPECT_EQ(find_buildings(s.pos, s.flags(2), s.candidates(), 2.0f, NAN, 12).err().text,
            "設定の値が正しくありません");
  EXPECT_EQ(find_buildings(s.pos, s.flags(2), {}, 2.0f, 0.12f, 12).err().text, "点の数が合いません");
  // A minimum area of 0 keeps every component: the 6-cell roof now stands.
  const Scene small = house(6);
  const auto flags = find_buildings(small.pos, small.flags(2), small.candidates(), 2.0f, 0.12f, 0.0);
  ASSERT_TRUE(flags);
  EXPECT_EQ(flags->back(), 1);
}

// Ground and a wire 5 m up, spaced 0.1 m, of the given length and rise per metre.
Scene wire(double length, double rise) {
  Scene s = flat_ground(30, 10, 0.0);
  for (int k = 0; k * 0.1 <= length; ++k) s.add(5 + 0.1 * k, 5.0, 5.0 + rise * 0.1 * k, 1);
  return s;
}

size_t wire_marks(const Scene& s) {
  const auto flags = find_power_lines(s.pos, s.flags(2), s.candidates(), 3.0f, 1.0f, 8.0f);
  EXPECT_TRUE(flags) << flags.err().text;
  size_t n = 0;
  for (uint8_t f : *flags) n += f;
  return n;
}

TEST(PowerLines, LongHorizontalRunsOnly) {
  const Scene ten = wire(10, 0);
  EXPECT_EQ(wire_marks(ten), ten.pos.size() - 1200);  // every wire point
  EXPECT_EQ(wire_marks(wire(6, 0)), 0u);
  EXPECT_EQ(wire_marks(wire(10, 1.0)), 0u);  // 45°
  Scene low = flat_ground(30, 10, 0.0);
  for (int k = 0; k <= 100; ++k) low.add(5 + 0.1 * k, 5.0, 2.5, 1);  // below the minimum height
  EXPECT_EQ(wire_marks(low), 0u);
}

TEST(PowerLines, Settings) {
  const Scene s = wire(10, 0);
  for (float r : {0.05f, 20.0f}) {
    EXPECT_EQ(find_power_lines(s.pos, s.flags(2), s.candidates(), 3, r, 8).err().text,
              "設定の値が正しくありません");
  }
  Scene far = s;
  far.add(2e9, 0, 0, 1);
  EXPECT_EQ(find_power_lines(far.pos, far.flags(2), far.candidates(), 3, 1, 8).err().text,
            "点の数または座標が大きすぎます");
}

}  // namespace
}  // namespace zelphar
