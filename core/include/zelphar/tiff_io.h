#pragma once
// TIFF files in two roles: elevation grids read as points (tiff_height), and
// georeferenced colour pictures laid under the cloud (tiff_underlay). Shared here:
// recognising and opening a TIFF, telling a height grid from a picture, and the GeoKeys;
// the pixel-to-plane georeference is tiff_georef. Decoding is libtiff's.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "zelphar/point_cloud.h"
#include "zelphar/tiff_height.h"
#include "zelphar/tiff_underlay.h"

struct tiff;  // libtiff's handle

namespace zelphar {

// An open TIFF positioned on its first image; owns the decoder and the file.
class TiffFile {
 public:
  struct State;
  TiffFile();
  TiffFile(TiffFile&&) noexcept;
  TiffFile& operator=(TiffFile&&) noexcept;
  ~TiffFile();

  ::tiff* handle() const;
  uint64_t buffer_limit() const;  // largest decoded chunk accepted
  // The decoder's last error description (or a general one when it gave none).
  std::string last_error() const;

 private:
  friend LoadResult<TiffFile> open_tiff(const std::filesystem::path& path, uint64_t byte_limit);
  std::unique_ptr<State> state_;
};

inline constexpr uint64_t kTiffMinBufferLimit = 256ull << 20;
inline constexpr uint64_t kTiffMaxBufferLimit = 2ull << 30;

// True when the file name ends in ".tif" or ".tiff" in any case (not ".tif" alone).
bool is_tiff_path(const std::filesystem::path& path);

// Opens with the decoder's buffers limited to byte_limit clamped to 256 MiB … 2 GiB.
LoadResult<TiffFile> open_tiff(const std::filesystem::path& path, uint64_t byte_limit);

// BadContent "TIFFを読めませんでした（{description}）".
LoadError tiff_error_text(std::string_view description);

// One sample per pixel, at least 9 bits, not a palette.
bool tiff_is_height_grid(const TiffFile& tif);

std::optional<uint16_t> geokey_value(const TiffFile& tif, uint16_t key);

inline constexpr uint16_t kGeoKeyModelType = 1024;
inline constexpr uint16_t kGeoKeyRasterType = 1025;
inline constexpr uint16_t kGeoKeyProjectedCs = 3072;

// Plane-rectangular zone 1..19 from the EPSG code in GeoKey 3072.
std::optional<int> plane_zone_of_epsg(uint16_t code);
std::optional<int> tiff_plane_zone(const std::filesystem::path& path);

// Makes libtiff know the GeoTIFF tags (33550, 33922, 34264, 34735) and GDAL's no-data
// tag (42113). open_tiff calls it; writers of such files call it before opening.
void register_geotiff_tags();

inline constexpr uint32_t kTagModelPixelScale = 33550;
inline constexpr uint32_t kTagModelTiepoint = 33922;
inline constexpr uint32_t kTagModelTransformation = 34264;
inline constexpr uint32_t kTagGeoKeyDirectory = 34735;
inline constexpr uint32_t kTagGdalNoData = 42113;

}  // namespace zelphar
