#include "view/density_display.h"

#include <gtest/gtest.h>

#include <cmath>

namespace zelphar {
namespace {

DensityGrid grid_of(uint32_t cols, uint32_t rows, uint32_t count, float z = 0) {
  DensityGrid g;
  g.ncols = cols, g.nrows = rows, g.cell = 1.0;
  g.counts.assign(size_t{cols} * rows, count);
  g.mean_z.assign(g.counts.size(), count ? z : 0.0f);
  return g;
}

std::array<uint8_t, 4> pixel(const DensityImage& img, uint32_t x, uint32_t y) {
  const size_t k = 4 * (size_t{x} + size_t{y} * img.width);
  return {img.rgba[k], img.rgba[k + 1], img.rgba[k + 2], img.rgba[k + 3]};
}

TEST(DensityImage, PremultiplyRoundsToNearest) {
  for (int c = 0; c < 256; ++c) {
    for (int a = 0; a < 256; ++a) {
      ASSERT_EQ(premultiply(static_cast<uint8_t>(c), static_cast<uint8_t>(a)), std::lround(c * a / 255.0))
          << c << " " << a;
    }
  }
}

TEST(DensityImage, EachClassHasItsPremultipliedColour) {
  // One cell per pixel; densities 0.4, 0.7, 1.5 and 2.0 times the target of 10 per m².
  DensityGrid g = grid_of(4, 1, 0);
  g.counts = {4, 7, 15, 20};
  const DensityImage img = density_image(g, 10.0, std::nullopt, kDefaultDensityColours);
  ASSERT_EQ(img.width, 4u);
  ASSERT_EQ(img.height, 1u);
  EXPECT_EQ(pixel(img, 0, 0), (std::array<uint8_t, 4>{144, 38, 38, 160}));
  EXPECT_EQ(pixel(img, 1, 0), (std::array<uint8_t, 4>{150, 94, 24, 150}));
  EXPECT_EQ(pixel(img, 2, 0), (std::array<uint8_t, 4>{94, 104, 28, 120}));
  EXPECT_EQ(pixel(img, 3, 0), (std::array<uint8_t, 4>{26, 82, 39, 110}));
}

TEST(DensityImage, SizeIsBoundedAndTheWorstCellOfABlockDecides) {
  const DensityImage wide = density_image(grid_of(5000, 1000, 0), 1.0, std::nullopt, kDefaultDensityColours);
  EXPECT_EQ(wide.block, 3u);
  EXPECT_EQ(wide.width, 1667u);
  EXPECT_EQ(wide.height, 334u);
  EXPECT_EQ(wide.rgba.size(), size_t{1667} * 334 * 4);

  DensityGrid g = grid_of(4100, 3, 40);  // blocks of 3 × 3 cells, all at 4 times the target
  g.counts[4100 + 1] = 1;                // one thin cell in block 0
  const DensityImage img = density_image(g, 10.0, std::nullopt, kDefaultDensityColours);
  ASSERT_EQ(img.width, 1367u);
  ASSERT_EQ(img.height, 1u);
  EXPECT_EQ(pixel(img, 0, 0), density_class_pixel(kDefaultDensityColours, 0));
  EXPECT_EQ(pixel(img, 1, 0), density_class_pixel(kDefaultDensityColours, 3));
  EXPECT_EQ(pixel(img, 1366, 0), density_class_pixel(kDefaultDensityColours, 3));  // the short last block
}

TEST(DensityImage, NoTargetMarksCountedBlocksAndLeavesTheRestClear) {
  // Points only in the middle column: the empty cells around it lie outside the surveyed area.
  DensityGrid g = grid_of(3, 3, 0);
  g.counts[1] = g.counts[4] = g.counts[7] = 2;
  const DensityImage img = density_image(g, 0.0, std::nullopt, kDefaultDensityColours);
  EXPECT_EQ(pixel(img, 1, 1), density_class_pixel(kDefaultDensityColours, 3));
  EXPECT_EQ(pixel(img, 0, 1), (std::array<uint8_t, 4>{0, 0, 0, 0}));
  DensityGrid broken = g;
  broken.counts.pop_back();
  EXPECT_EQ(density_image(broken, 1.0, std::nullopt, kDefaultDensityColours).rgba.size(), 0u);
}

TEST(DensityMesh, VerticesAverageTheirNeighbouringCells) {
  DensityGrid g = grid_of(10, 4, 0);
  g.counts[0] = 1, g.mean_z[0] = 2.0f;                 // coarse cell (0, 0)
  g.counts[1] = 1, g.mean_z[1] = 4.0f;                 // coarse cell (1, 0)
  g.counts[3 * 10 + 9] = 5, g.mean_z[3 * 10 + 9] = 9;  // coarse cell (9, 3)
  const DensityMesh m = density_mesh(g);
  ASSERT_EQ(m.columns, 10u);
  ASSERT_EQ(m.rows, 4u);
  ASSERT_EQ(m.heights.size(), 55u);
  EXPECT_FLOAT_EQ(m.heights[0], 2.0f);           // corner: its one cell
  EXPECT_FLOAT_EQ(m.heights[1], 3.0f);           // between (0, 0) and (1, 0)
  EXPECT_FLOAT_EQ(m.heights[54], 9.0f);          // the far corner
  EXPECT_FLOAT_EQ(m.heights[11 * 2 + 5], 5.0f);  // among empty cells: the mean of all cells with points

  EXPECT_EQ(density_mesh(grid_of(200, 100, 1, 3.0f)).columns, 96u);
  EXPECT_EQ(density_mesh(grid_of(200, 100, 1, 3.0f)).rows, 96u);
  for (float h : density_mesh(grid_of(5, 5, 0)).heights) EXPECT_EQ(h, 0.0f);
}

}  // namespace
}  // namespace zelphar
