#pragma once
// Where a TIFF's pixels lie on the plane: the GeoTIFF tags, or a world file beside the
// image.

#include <filesystem>
#include <optional>

#include "zelphar/overlay_records.h"
#include "zelphar/point_cloud.h"
#include "zelphar/tiff_io.h"

namespace zelphar {

// Pixel centre (i, j) lies at x = c + a·i + b·j, y = f + d·i + e·j (world-file names).
struct PixelTransform {
  double c = 0, f = 0, a = 1, b = 0, d = 0, e = -1;
  PlanCorner apply(double i, double j) const { return {c + a * i + b * j, f + d * i + e * j}; }
};

// All six finite with magnitude below 1e9, and not degenerate (a·e ≠ b·d).
bool pixel_transform_accepted(const PixelTransform& t);

LoadResult<PixelTransform> tiff_georeference(const TiffFile& tif, const std::filesystem::path& image_path);

// The first of .tfw, .tifw, .tiffw, .wld, .TFW beside the image that exists and is no folder.
std::optional<std::filesystem::path> find_world_file(const std::filesystem::path& image_path);

}  // namespace zelphar
