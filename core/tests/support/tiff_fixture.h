/*
 * Turns an in-memory description of an image into a TIFF on disk through libtiff. A test fills an
 * Image, with bytes_of for the samples and geokeys for the key directory, and hands it to write,
 * which sets the tags first, then sends the pixels as tiles or scanlines and closes the file. The
 * samples are given in native order whatever byte order the file gets, since libtiff swaps them
 * while writing.
 */
#pragma once
// Small TIFF files written with libtiff for the reader's tests: any sample type, strips
// or tiles (edge tiles padded as the format wants), either byte order, BigTIFF, the
// GeoTIFF tags and GDAL's no-data text.

#include <tiffio.h>

#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "zelphar/tiff_io.h"

namespace zelphar::testing_tiff {

// The defaults describe a one-pixel, 8-bit grey image, so a test sets only what it is about.
// Nothing checks that data is long enough: it must hold height rows, each rounded up to whole
// bytes.
struct Image {
  uint32_t width = 1, height = 1;
  uint16_t spp = 1, bits = 8, format = SAMPLEFORMAT_UINT;
  uint16_t photometric = PHOTOMETRIC_MINISBLACK;
  uint16_t compression = COMPRESSION_NONE;
  uint32_t tile_width = 0, tile_height = 0;  // 0: strips
  uint32_t rows_per_strip = 1;
  bool big_endian = false;
  bool bigtiff = false;
  std::vector<double> pixel_scale, tie_point, matrix;
  std::vector<uint16_t> geokeys;  // whole directory, header included
  std::optional<std::string> no_data;
  std::vector<uint8_t> data;  // samples of the whole image, row by row, native order
};

// GeoKey directory holding the given (key, value) pairs with the values in the entries.
inline std::vector<uint16_t> geokeys(std::initializer_list<std::pair<uint16_t, uint16_t>> keys) {
  // The fourth header value is the number of keys. Each key adds four values, where 0 and 1 say
  // that its single value stands in the entry itself, so two pairs give 4 + 2 * 4 = 12 values.
  std::vector<uint16_t> v = {1, 1, 0, static_cast<uint16_t>(keys.size())};
  for (auto [k, val] : keys) v.insert(v.end(), {k, 0, 1, val});
  return v;
}

// Copies the samples' memory as it is, which gives the native order that Image::data expects. T
// must be a plain number type.
template <class T>
std::vector<uint8_t> bytes_of(const std::vector<T>& samples) {
  std::vector<uint8_t> out(samples.size() * sizeof(T));
  std::memcpy(out.data(), samples.data(), out.size());
  return out;
}

inline bool write(const std::filesystem::path& path, const Image& s) {
  // Must come before the file is opened and the tags below are set, because libtiff refuses to set
  // a tag it does not know.
  register_geotiff_tags();
  std::string mode = "w";
  // In libtiff's mode string "b" and "l" force the byte order and "8" asks for BigTIFF.
  mode += s.big_endian ? "b" : "l";
  if (s.bigtiff) mode += "8";
#ifdef _WIN32
  TIFF* tif = TIFFOpenW(path.c_str(), mode.c_str());  // wide names: any character
#else
  TIFF* tif = TIFFOpen(path.c_str(), mode.c_str());
#endif
  if (!tif) return false;
  TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, s.width);
  TIFFSetField(tif, TIFFTAG_IMAGELENGTH, s.height);
  TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, s.spp);
  TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, s.bits);
  TIFFSetField(tif, TIFFTAG_SAMPLEFORMAT, s.format);
  TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, s.photometric);
  TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  TIFFSetField(tif, TIFFTAG_COMPRESSION, s.compression);
  // The quality setting belongs to the JPEG codec, so it exists only after the compression has
  // been set.
  if (s.compression == COMPRESSION_JPEG) TIFFSetField(tif, TIFFTAG_JPEGQUALITY, 95);
  std::vector<uint16_t> colour_map;
  if (s.photometric == PHOTOMETRIC_PALETTE) {  // a palette image needs its map
    // One entry per possible sample value, 256 for 8 bits. The same zeros serve red, green and
    // blue. libtiff takes the length from the bits per sample, so that tag has to be set earlier.
    colour_map.assign(size_t{1} << s.bits, 0);
    TIFFSetField(tif, TIFFTAG_COLORMAP, colour_map.data(), colour_map.data(), colour_map.data());
  }
  if (s.spp == 4) {
    const uint16_t extra = EXTRASAMPLE_UNASSALPHA;
    TIFFSetField(tif, TIFFTAG_EXTRASAMPLES, 1, &extra);
  }
  // An empty vector leaves its tag out of the file, so a test chooses the georeferencing by what
  // it fills.
  if (!s.pixel_scale.empty())
    TIFFSetField(tif, kTagModelPixelScale, static_cast<uint16_t>(s.pixel_scale.size()), s.pixel_scale.data());
  if (!s.tie_point.empty())
    TIFFSetField(tif, kTagModelTiepoint, static_cast<uint16_t>(s.tie_point.size()), s.tie_point.data());
  if (!s.matrix.empty())
    TIFFSetField(tif, kTagModelTransformation, static_cast<uint16_t>(s.matrix.size()), s.matrix.data());
  if (!s.geokeys.empty())
    TIFFSetField(tif, kTagGeoKeyDirectory, static_cast<uint16_t>(s.geokeys.size()), s.geokeys.data());
  if (s.no_data) TIFFSetField(tif, kTagGdalNoData, s.no_data->c_str());

  const size_t px_bytes = static_cast<size_t>(s.spp) * s.bits / 8;
  // Rounds up to whole bytes: 10 one-bit samples take (10 + 7) / 8 = 2 bytes.
  const size_t row_bytes = (size_t{s.width} * s.spp * s.bits + 7) / 8;  // tiles: whole bytes per pixel only
  bool ok = true;
  if (s.tile_width) {
    TIFFSetField(tif, TIFFTAG_TILEWIDTH, s.tile_width);
    TIFFSetField(tif, TIFFTAG_TILELENGTH, s.tile_height);
    std::vector<uint8_t> tile(static_cast<size_t>(s.tile_width) * s.tile_height * px_bytes, 0);
    for (uint32_t ty = 0; ty < s.height; ty += s.tile_height)
      for (uint32_t tx = 0; tx < s.width; tx += s.tile_width) {
        // Clears what the previous tile left, so the padding of an edge tile is zero. With width 5
        // and tiles 4 wide, the tile at tx = 4 holds one real column and three of padding.
        std::fill(tile.begin(), tile.end(), 0);
        for (uint32_t y = 0; y < s.tile_height && ty + y < s.height; ++y)
          for (uint32_t x = 0; x < s.tile_width && tx + x < s.width; ++x)
            std::memcpy(&tile[(y * s.tile_width + x) * px_bytes],
                        &s.data[(ty + y) * row_bytes + (tx + x) * px_bytes], px_bytes);
        ok &= TIFFWriteTile(tif, tile.data(), tx, ty, 0, 0) >= 0;
      }
  } else {
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, s.rows_per_strip);
    std::vector<uint8_t> row(row_bytes);
    for (uint32_t y = 0; y < s.height; ++y) {
      // libtiff may swap bytes inside the buffer it is given, so it gets a copy and the caller's
      // image stays unchanged.
      std::memcpy(row.data(), &s.data[y * row_bytes], row_bytes);
      ok &= TIFFWriteScanline(tif, row.data(), y, 0) >= 0;
    }
  }
  // A failed write does not end the function early, so the file is closed in every case and the
  // result covers all the writes.
  ok &= TIFFWriteDirectory(tif) != 0;
  TIFFClose(tif);
  return ok;
}

}  // namespace zelphar::testing_tiff
