#include "zelphar/drape.h"

#include <gtest/gtest.h>

#include <cmath>

namespace zelphar {
namespace {

struct Cloud {
  std::vector<Vec3f> positions;
  std::vector<uint8_t> classes;
  void add(float x, float y, float z, uint8_t c) {
    positions.push_back({x, y, z});
    classes.push_back(c);
  }
};

// Over [0, 256) each cell is 1 m; `total` cells filled with class 1 at height 5, the
// first `ground` of them also with a class-2 point at height 9 (higher, so the chosen grid shows).
Cloud cells(int total, int ground) {
  Cloud c;
  for (int i = 0; i < total; ++i) {
    const float x = static_cast<float>(i % 256) + 0.5f, y = static_cast<float>(i / 256) + 0.5f;
    c.add(x, y, 5, 1);
    if (i < ground) c.add(x, y, 9, 2);
  }
  return c;
}

TEST(Drape, GroundGridChosenByFilledCounts) {
  struct Case {
    int total, ground;
    float cell0;  // height of cell (0, 0)
  };
  // With ground points in a cell the all-points grid keeps the lower class-1 height 5.
  const Case cases[] = {{1000, 250, 9}, {1000, 249, 5}, {8, 3, 5}, {8, 4, 9}};
  for (const Case& k : cases) {
    Cloud c = cells(k.total, k.ground);
    auto g = drape_grid(c.positions, c.classes, {0, 0}, {256, 256});
    ASSERT_TRUE(g) << k.total << " " << k.ground;
    EXPECT_EQ(g->heights[0], k.cell0) << k.total << " " << k.ground;
    for (float h : g->heights) ASSERT_TRUE(std::isfinite(h));
  }
}

TEST(Drape, RefusalsAndEdges) {
  Cloud c;
  c.add(0, 0, 1, 2);
  c.add(10, 10, 3, 2);  // exactly on max x and y: last column and row
  EXPECT_FALSE(drape_grid(c.positions, c.classes, {0, 0}, {0, 10}));
  EXPECT_FALSE(drape_grid(c.positions, c.classes, {0, 0}, {NAN, 10}));
  EXPECT_FALSE(drape_grid(c.positions, std::vector<uint8_t>{2}, {0, 0}, {10, 10}));
  EXPECT_FALSE(drape_grid(c.positions, c.classes, {100, 100}, {200, 200}));
  auto g = drape_grid(c.positions, c.classes, {0, 0}, {10, 10});
  ASSERT_TRUE(g);
  EXPECT_EQ(g->heights[255 * 256 + 255], 3);
  EXPECT_EQ(g->heights[0], 1);
  // Outside the rectangle: the nearest border cell centre.
  EXPECT_EQ(drape_height(*g, -50, -50), 1);
  EXPECT_EQ(drape_height(*g, 50, 50), 3);
}

TEST(Drape, BilinearSamplingAndQuad) {
  // Heights z = x over [0, 256): sampling between cell centres interpolates exactly.
  Cloud c;
  for (int r = 0; r < 256; ++r)
    for (int col = 0; col < 256; ++col) c.add(col + 0.5f, r + 0.5f, static_cast<float>(col), 2);
  auto g = drape_grid(c.positions, c.classes, {0, 0}, {256, 256});
  ASSERT_TRUE(g);
  EXPECT_FLOAT_EQ(drape_height(*g, 10.75, 40), 10.25f);

  const std::array<PlanPoint, 4> corners = {{{1000.5, 2000}, {1100.5, 2000}, {1000.5, 2100}, {1100.5, 2100}}};
  auto h = drape_quad_heights(c.positions, c.classes, {1000, 2000}, corners, 1);
  ASSERT_TRUE(h);
  ASSERT_EQ(h->size(), 4u);
  EXPECT_NEAR((*h)[0], 0.0, 0.5);
  EXPECT_NEAR((*h)[1], 100.0, 0.5);
  EXPECT_EQ((*h)[0], (*h)[2]);
  EXPECT_EQ((*h)[1], (*h)[3]);
  EXPECT_EQ(drape_quad_heights(c.positions, c.classes, {1000, 2000}, corners, 4)->size(), 25u);
  EXPECT_FALSE(drape_quad_heights(c.positions, c.classes, {1000, 2000}, corners, 0));
  EXPECT_FALSE(drape_quad_heights(c.positions, c.classes, {1000, 2000}, corners, 1025));
}

}  // namespace
}  // namespace zelphar
