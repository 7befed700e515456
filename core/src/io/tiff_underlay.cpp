/*
 * Reads a colour, grey or one-bit TIFF into an RGBA raster whose longer side fits
 * max_texture_side, together with the plane positions of its four corners. The header, the sample
 * format and the georeference are checked before the raster is allocated. The chunks are then
 * decoded one at a time into a shared buffer, and copy_chunk keeps the pixels that fall on the
 * reduced grid.
 */
#include "zelphar/tiff_underlay.h"

#include <tiffio.h>

#include <cstring>
#include <new>

#include "base/memory.h"
#include "io/tiff_chunks.h"
#include "zelphar/tiff_georef.h"
#include "zelphar/tiff_io.h"

namespace zelphar {

namespace {

constexpr uint64_t kMaxPixels = 4'000'000'000ULL;
constexpr const char* kHeightGridText =
    "これは高さの値が入ったTIFFです。「開く」から点として読み込んでください";
constexpr const char* kColourFormatText = "この色の形式のTIFFには対応していません";
constexpr const char* kPaletteText = "パレット（色の表）形式のTIFFには対応していません";
constexpr const char* kNoMemoryText = "メモリを確保できませんでした";

// The pixel code relies on this check: sample8 treats every type other than U8 and U16 as one-bit
// data, and copy_chunk reads three samples whenever there is more than one.
std::optional<LoadError> check_colour_format(const TiffImageInfo& info) {
  const uint16_t L = info.samples_per_pixel;
  if (L != 1 && L != 3 && L != 4) return LoadError::bad_content(kColourFormatText);
  if (info.has_photometric && info.photometric == PHOTOMETRIC_PALETTE)
    return LoadError::bad_content(kPaletteText);
  switch (info.sample_type) {
    case SampleType::U8:
    case SampleType::U16:
      break;
    case SampleType::Bit1:  // scanned plans, often CCITT fax
      if (L != 1) return LoadError::bad_content(kColourFormatText);
      break;
    default:
      return LoadError::bad_content(kColourFormatText);
  }
  // Separate colour planes come as one chunk series per channel; not read.
  if (L > 1 && info.planar_config == PLANARCONFIG_SEPARATE) return LoadError::bad_content(kColourFormatText);
  return std::nullopt;
}

// The row stride counts bytes for one-bit images and samples otherwise. A one-bit row of 10 pixels
// takes (10 + 7) / 8 = 2 bytes; two rows of 10 RGB pixels in U16 with stride 30 take (30 + 30) * 2
// = 120.
uint64_t needed_bytes(const Chunk& c, const TiffImageInfo& info) {
  if (c.height == 0 || c.width == 0) return 0;
  if (info.sample_type == SampleType::Bit1) return (c.height - 1) * c.row_stride + (c.width + 7) / 8;
  return ((c.height - 1) * c.row_stride + uint64_t{c.width} * info.samples_per_pixel) *
         sample_bytes(info.sample_type);
}

// Sample s of the chunk reduced to 8 bits.
uint8_t sample8(const Chunk& c, const TiffImageInfo& info, uint64_t row, uint64_t index_in_row) {
  switch (info.sample_type) {
    case SampleType::U8:
      return c.data[row * c.row_stride + index_in_row];
    case SampleType::U16: {
      uint16_t v;
      std::memcpy(&v, c.data + (row * c.row_stride + index_in_row) * 2, 2);
      // Keeps the high byte, so 65535 becomes 255 and 0x1234 becomes 0x12.
      return static_cast<uint8_t>(v >> 8);
    }
    default: {  // one bit; white is 0 in a min-is-white image
      const uint8_t byte = c.data[row * c.row_stride + index_in_row / 8];
      // The leftmost pixel is the highest bit of its byte: index 10 lies in byte 1 and is shifted
      // down by 5.
      const bool set = (byte >> (7 - index_in_row % 8)) & 1;
      const bool white = info.photometric == PHOTOMETRIC_MINISWHITE ? !set : set;
      return white ? 255 : 0;
    }
  }
}

void copy_chunk(const Chunk& c, const TiffImageInfo& info, uint32_t step, UnderlayRaster& r) {
  const uint16_t L = info.samples_per_pixel;
  const uint64_t raster_bytes = r.pixels.size();
  for (uint32_t y = 0; y < c.height; ++y) {
    const uint64_t row = uint64_t{c.row0} + y;
    // Tested on the row of the whole image, not of the chunk, so that the kept rows continue
    // evenly across chunk borders. With step 4, a chunk starting at row 6 first contributes row 8.
    // Pixels in between are skipped, not averaged.
    if (row % step) continue;
    for (uint32_t x = 0; x < c.width; ++x) {
      const uint64_t col = uint64_t{c.col0} + x;
      if (col % step) continue;
      const uint64_t at = ((row / step) * r.width + col / step) * 4;
      if (at + 4 > raster_bytes) continue;
      uint8_t* px = r.pixels.data() + at;
      const uint64_t first = uint64_t{x} * L;
      if (L == 1) {
        px[0] = px[1] = px[2] = sample8(c, info, y, first);
        px[3] = 255;
      } else {
        px[0] = sample8(c, info, y, first);
        px[1] = sample8(c, info, y, first + 1);
        px[2] = sample8(c, info, y, first + 2);
        px[3] = L == 4 ? sample8(c, info, y, first + 3) : 255;
      }
    }
  }
}

}  // namespace

LoadResult<UnderlayRaster> read_underlay_image(const std::filesystem::path& path, uint32_t max_texture_side,
                                               const ProgressSink& progress, uint64_t byte_limit) {
  LoadResult<TiffFile> f = open_tiff(path, byte_limit);
  if (!f) return f.err();
  const TiffImageInfo info = tiff_image_info(*f);
  const uint64_t w = info.width, h = info.height;
  if (w == 0 || h == 0 || w * h > kMaxPixels) return LoadError::bad_content(kTiffBadSizeText);
  // Single-band images of 9 bits or more count as heights unless they use a palette, so 16-bit
  // samples get past this point only in images with several channels.
  if (tiff_is_height_grid(*f)) return LoadError::bad_content(kHeightGridText);
  if (auto e = check_colour_format(info)) return *e;
  LoadResult<PixelTransform> t = tiff_georeference(*f, path);
  if (!t) return t.err();

  // At least 1, because the next line divides by it.
  const uint64_t side = std::max<uint32_t>(max_texture_side, 1);
  // Rounds up so that the longer side fits: 10000 pixels against a limit of 4096 give step 3 and a
  // width of 3334. Rounding down would give step 2 and 5000 pixels, over the limit.
  const auto step = static_cast<uint32_t>(std::max<uint64_t>((std::max(w, h) + side - 1) / side, 1));
  UnderlayRaster r;
  r.width = static_cast<uint32_t>((w + step - 1) / step);
  r.height = static_cast<uint32_t>((h + step - 1) / step);
  // Linux overcommits: compare with the memory the system has before touching the pages.
  if (!check_reservation(uint64_t{r.width} * r.height * 4)) return LoadError::bad_content(kNoMemoryText);
  try {
    r.pixels.assign(uint64_t{r.width} * r.height * 4, 255);  // opaque white where nothing is decoded
  } catch (const std::bad_alloc&) {
    return LoadError::bad_content(kNoMemoryText);
  }

  LoadResult<ChunkLayout> layout = chunk_layout(*f, info);
  if (!layout) return layout.err();
  std::vector<uint8_t> buf;
  for (uint64_t k = 0; k < layout->count; ++k) {
    if (!progress(k, layout->count)) return LoadError::cancelled();
    LoadResult<Chunk> c = decode_chunk(*f, info, *layout, k, buf);
    if (!c) return c.err();
    if (c->bytes < needed_bytes(*c, info)) return LoadError::bad_content(kTiffTruncatedText);
    copy_chunk(*c, info, step, r);
  }

  const PixelTransform& pt = *t;
  const double wd = static_cast<double>(w), hd = static_cast<double>(h);
  // Whole numbers are pixel centres, so the outer edges lie half a pixel further out. The order is
  // first row left and right, then last row left and right, measured on the full image and not on
  // the reduced raster.
  r.corners = {pt.apply(-0.5, -0.5), pt.apply(wd - 0.5, -0.5), pt.apply(-0.5, hd - 0.5),
               pt.apply(wd - 0.5, hd - 0.5)};
  return r;
}

}  // namespace zelphar
