/*
 * Turns a density grid into a premultiplied colour image and a coarse height mesh. For the image,
 * the grid is shrunk by whole blocks, one row of blocks is classified at a time, and a pixel is
 * written for each block with a counted cell. For the mesh, cell heights are averaged into coarse
 * cells in one pass, then averaged again onto the vertices. Both check first that the grid's lists
 * match its size, because the loops index them without further tests.
 */
#include "view/density_display.h"

#include <algorithm>
#include <limits>

#include "zelphar/density.h"

namespace zelphar {

namespace {

constexpr int kNoClass = -1;

bool consistent(const DensityGrid& g) {
  // Widened before the product, which can exceed 32 bits.
  const uint64_t cells = uint64_t{g.ncols} * g.nrows;
  return g.counts.size() == cells && g.mean_z.size() == cells;
}

uint32_t ceil_div(uint32_t a, uint32_t b) {
  // Widened so that a + b - 1 cannot wrap; 2049 over 2048 gives 2.
  return static_cast<uint32_t>((uint64_t{a} + b - 1) / b);
}

int class_of_ratio(double ratio) {
  if (ratio < 0.5) return 0;
  if (ratio < 1.0) return 1;
  if (ratio < 2.0) return 2;
  return 3;
}

// The class of each pixel of one block row: the worst counted cell decides.
void classify_block_row(const DensityGrid& g, const std::vector<uint8_t>& counted, uint32_t block_row,
                        uint32_t block, double area, double target, std::vector<int>& classes) {
  const bool by_target = target > 0 && area > 0;
  // Infinity lies above every real ratio, so the first counted cell of a block replaces it.
  std::vector<double> worst(classes.size(), std::numeric_limits<double>::infinity());
  std::vector<uint8_t> any(classes.size(), 0);
  // The last block row may be cut short by the grid's edge.
  const uint32_t row_end =
      static_cast<uint32_t>(std::min<uint64_t>(g.nrows, uint64_t{block_row + 1} * block));
  for (uint32_t r = block_row * block; r < row_end; ++r) {
    const size_t row_start = size_t{r} * g.ncols;
    for (uint32_t c = 0; c < g.ncols; ++c) {
      if (!counted[row_start + c]) continue;
      const uint32_t px = c / block;
      any[px] = 1;
      // Points per area, relative to the target: 3 points in a cell of area 0.25 are a density of
      // 12, which against a target of 10 is 1.2, class 2.
      if (by_target) worst[px] = std::min(worst[px], g.counts[row_start + c] / area / target);
    }
  }
  for (size_t px = 0; px < classes.size(); ++px) {
    classes[px] = !any[px] ? kNoClass : by_target ? class_of_ratio(worst[px]) : 3;
  }
}

}  // namespace

uint8_t premultiply(uint8_t c, uint8_t a) {
  const uint32_t t = uint32_t{c} * a;
  // Adding t / 256 to t before the shift makes up for dividing by 256 instead of 255. For c = 230
  // and a = 160, t is 36800, the inner term is 144, and 37072 >> 8 gives 144.
  return static_cast<uint8_t>((t + ((t + 128) >> 8) + 128) >> 8);
}

std::array<uint8_t, 4> density_class_pixel(const DensityColours& colours, int density_class) {
  const size_t k = static_cast<size_t>(std::clamp(density_class, 0, 3));
  const uint8_t a = kDensityClassAlpha[k];
  const Rgb c = colours[k];
  return {premultiply(c.r, a), premultiply(c.g, a), premultiply(c.b, a), a};
}

DensityImage density_image(const DensityGrid& grid, double target, const std::optional<Region>& region,
                           const DensityColours& colours) {
  DensityImage img;
  if (!consistent(grid) || grid.ncols == 0 || grid.nrows == 0) return img;
  // One block size serves both axes, so pixels stay square. A longer side of 5000 cells gives
  // blocks of 3 and 1667 pixels.
  img.block = std::max<uint32_t>(1, ceil_div(std::max(grid.ncols, grid.nrows), kDensityTextureMaxSide));
  img.width = ceil_div(grid.ncols, img.block);
  img.height = ceil_div(grid.nrows, img.block);
  // All zero is fully transparent, so blocks without a class can be skipped below.
  img.rgba.assign(size_t{img.width} * img.height * 4, 0);

  const double area = grid.cell * grid.cell;
  const std::vector<uint8_t> counted = density_counted_cells(grid, region);
  std::vector<int> classes(img.width);
  for (uint32_t by = 0; by < img.height; ++by) {
    classify_block_row(grid, counted, by, img.block, area, target, classes);
    for (uint32_t bx = 0; bx < img.width; ++bx) {
      if (classes[bx] == kNoClass) continue;
      const std::array<uint8_t, 4> px = density_class_pixel(colours, classes[bx]);
      std::copy(px.begin(), px.end(), img.rgba.begin() + 4 * (size_t{bx} + size_t{by} * img.width));
    }
  }
  return img;
}

DensityMesh density_mesh(const DensityGrid& grid) {
  DensityMesh mesh;
  const bool ok = consistent(grid);
  // A rejected grid gets 0 × 0 coarse cells, which still yields one vertex at height 0.
  mesh.columns = ok ? std::min(grid.ncols, kDensityMeshMaxCells) : 0;
  mesh.rows = ok ? std::min(grid.nrows, kDensityMeshMaxCells) : 0;
  const uint32_t gw = mesh.columns, gh = mesh.rows;
  std::vector<double> sum(size_t{gw} * gh, 0.0);
  std::vector<uint64_t> count(sum.size(), 0);
  double global_sum = 0;
  uint64_t global_count = 0;
  for (uint32_t t = 0; ok && t < grid.nrows; ++t) {
    for (uint32_t j = 0; j < grid.ncols; ++j) {
      const size_t cell = size_t{t} * grid.ncols + j;
      if (grid.counts[cell] == 0) continue;
      // Scales grid rows and columns down to coarse ones: row 100 of 200 lands in coarse row 48 of
      // 96. The result stays below gh and gw because t and j stay below the grid's size.
      const size_t coarse =
          size_t(uint64_t{t} * gh / grid.nrows) * gw + size_t(uint64_t{j} * gw / grid.ncols);
      // Each grid cell with points weighs the same, however many points it holds.
      sum[coarse] += grid.mean_z[cell];
      ++count[coarse];
      global_sum += grid.mean_z[cell];
      ++global_count;
    }
  }
  const double global_mean = global_count ? global_sum / static_cast<double>(global_count) : 0.0;
  mesh.heights.reserve(size_t{gw + 1} * (gh + 1));
  for (uint32_t vy = 0; vy <= gh; ++vy) {
    for (uint32_t vx = 0; vx <= gw; ++vx) {
      double means = 0;
      int gathered = 0;
      // An inner vertex touches four coarse cells, an edge vertex two and a corner one; the bounds
      // drop those outside the mesh.
      for (uint32_t cy = vy > 0 ? vy - 1 : 0; cy <= vy && cy < gh; ++cy) {
        for (uint32_t cx = vx > 0 ? vx - 1 : 0; cx <= vx && cx < gw; ++cx) {
          const size_t k = size_t{cy} * gw + cx;
          if (count[k] == 0) continue;
          means += sum[k] / static_cast<double>(count[k]);
          ++gathered;
        }
      }
      mesh.heights.push_back(static_cast<float>(gathered ? means / gathered : global_mean));
    }
  }
  return mesh;
}

}  // namespace zelphar
