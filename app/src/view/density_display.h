#pragma once
// What the 3-D view shows of a point-density result, without a GPU: a colour image of at
// most 2048 × 2048 pixels telling how well each area meets the target, and a height mesh
// of at most 96 × 96 cells to drape it on.
//
// The pixels are PREMULTIPLIED RGBA. Draw them with the blend (ONE, ONE_MINUS_SRC_ALPHA),
// e.g. through the 3-D renderer's own pipeline or an ImGui draw callback that sets it;
// ImGui's OpenGL back-end blends straight alpha (SRC_ALPHA, ONE_MINUS_SRC_ALPHA) and would
// multiply by alpha twice, drawing every class too dark. Sample with nearest filtering,
// no mipmaps.

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "zelphar/class_table.h"
#include "zelphar/density_records.h"
#include "zelphar/region.h"

namespace zelphar {

inline constexpr uint32_t kDensityTextureMaxSide = 2048;
inline constexpr uint32_t kDensityMeshMaxCells = 96;
inline constexpr const char* kDensityTextureName = "点密度";

// Below half the target, below the target, below twice the target, at least twice.
using DensityColours = std::array<Rgb, 4>;
inline constexpr DensityColours kDefaultDensityColours = {Rgb{230, 60, 60}, Rgb{255, 160, 40},
                                                          Rgb{200, 220, 60}, Rgb{60, 190, 90}};
inline constexpr std::array<uint8_t, 4> kDensityClassAlpha = {160, 150, 120, 110};

struct DensityImage {
  uint32_t width = 0, height = 0;
  uint32_t block = 1;         // grid cells per pixel side
  std::vector<uint8_t> rgba;  // premultiplied, pixel (x, y) at 4 * (x + y * width)
};

struct DensityMesh {
  uint32_t columns = 0, rows = 0;  // coarse cells
  std::vector<float> heights;      // (columns + 1) × (rows + 1), vertex row 0 first; cloud-local
};

// c × a / 255 rounded to nearest, without a division.
uint8_t premultiply(uint8_t c, uint8_t a);

// The premultiplied pixel of density class 0..3.
std::array<uint8_t, 4> density_class_pixel(const DensityColours& colours, int density_class);

// Each pixel takes the class of the worst counted cell of its block (any counted cell
// gives class 3 with a target of 0 or less); a block without counted cells is clear.
// A grid whose lists do not match its size gives an empty image.
DensityImage density_image(const DensityGrid& grid, double target, const std::optional<Region>& region,
                           const DensityColours& colours);

// Vertex heights: the mean of the neighbouring coarse cells that have points, else the
// mean of all cells with points (0 when none has).
DensityMesh density_mesh(const DensityGrid& grid);

}  // namespace zelphar
