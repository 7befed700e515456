/*
 * Turns the header of an open TIFF into a sample type and a chunk grid, then decodes one strip or
 * tile at a time through libtiff. The image info feeds the grid calculation, and both feed each
 * decode, so they must come from the same TIFF directory. The pixels stay in the caller's buffer,
 * and a returned chunk only points into it.
 */
#include "io/tiff_chunks.h"

#include <tiffio.h>

#include <algorithm>
#include <new>

#include "base/memory.h"

namespace zelphar {

// Bit1 and Other give 0 because neither has a whole-byte sample size, so a caller must handle 0
// before dividing by it or using it as a step.
size_t sample_bytes(SampleType t) {
  switch (t) {
    case SampleType::U8:
    case SampleType::I8:
      return 1;
    case SampleType::U16:
    case SampleType::I16:
    case SampleType::F16:
      return 2;
    case SampleType::U32:
    case SampleType::I32:
    case SampleType::F32:
      return 4;
    case SampleType::U64:
    case SampleType::I64:
    case SampleType::F64:
      return 8;
    default:
      return 0;
  }
}

// A bit depth without a matching case leaves the inner switch and ends as Other; 1-bit samples are
// accepted only as unsigned.
static SampleType sample_type_of(uint16_t format, uint16_t bits) {
  switch (format) {
    case SAMPLEFORMAT_UINT:
      switch (bits) {
        case 1:
          return SampleType::Bit1;
        case 8:
          return SampleType::U8;
        case 16:
          return SampleType::U16;
        case 32:
          return SampleType::U32;
        case 64:
          return SampleType::U64;
      }
      break;
    case SAMPLEFORMAT_INT:
      switch (bits) {
        case 8:
          return SampleType::I8;
        case 16:
          return SampleType::I16;
        case 32:
          return SampleType::I32;
        case 64:
          return SampleType::I64;
      }
      break;
    case SAMPLEFORMAT_IEEEFP:
      switch (bits) {
        case 16:
          return SampleType::F16;
        case 32:
          return SampleType::F32;
        case 64:
          return SampleType::F64;
      }
      break;
  }
  return SampleType::Other;
}

TiffImageInfo tiff_image_info(const TiffFile& f) {
  TIFF* tif = f.handle();
  TiffImageInfo info;
  TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &info.width);
  TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &info.height);
  if (!TIFFGetField(tif, TIFFTAG_SAMPLESPERPIXEL, &info.samples_per_pixel)) info.samples_per_pixel = 1;
  TIFFGetFieldDefaulted(tif, TIFFTAG_PLANARCONFIG, &info.planar_config);
  // This tag has no default in libtiff, so its presence is recorded; when absent, photometric
  // keeps its initial 1.
  info.has_photometric = TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &info.photometric) != 0;
  uint16_t bits = 1, format = SAMPLEFORMAT_UINT;
  TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &bits);
  TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLEFORMAT, &format);
  info.sample_type = sample_type_of(format, bits);
  return info;
}

LoadResult<ChunkLayout> chunk_layout(const TiffFile& f, const TiffImageInfo& info) {
  TIFF* tif = f.handle();
  ChunkLayout l;
  l.tiled = TIFFIsTiled(tif) != 0;
  if (l.tiled) {
    TIFFGetField(tif, TIFFTAG_TILEWIDTH, &l.chunk_width);
    TIFFGetField(tif, TIFFTAG_TILELENGTH, &l.chunk_height);
  } else {
    l.chunk_width = info.width;
    uint32_t rows = 0;
    // libtiff's default here is the largest 32-bit value, meaning the whole image is one strip.
    TIFFGetFieldDefaulted(tif, TIFFTAG_ROWSPERSTRIP, &rows);
    l.chunk_height = rows;
  }
  if (l.chunk_width == 0 || l.chunk_height == 0) return LoadError::bad_content(kTiffBadChunkingText);
  // Rounds up in 64 bits, since a 32-bit sum could wrap with that default strip height. A width of
  // 1000 with 256-wide tiles gives 1255 / 256 = 4 across.
  l.across = (uint64_t{info.width} + l.chunk_width - 1) / l.chunk_width;
  l.down = (uint64_t{info.height} + l.chunk_height - 1) / l.chunk_height;
  l.count = l.across * l.down;
  return l;
}

LoadResult<Chunk> decode_chunk(const TiffFile& f, const TiffImageInfo& info, const ChunkLayout& layout,
                               uint64_t k, std::vector<uint8_t>& buf) {
  TIFF* tif = f.handle();
  // libtiff takes 32-bit chunk numbers, so a larger k would wrap in the cast below and decode a
  // different chunk.
  if (k >= kMaxChunks) return LoadError::bad_content(kTiffTooManyChunksText);
  const uint64_t size = layout.tiled ? TIFFTileSize64(tif) : TIFFStripSize64(tif);
  if (size == 0) return tiff_error_text(f.last_error());
  if (size > f.buffer_limit()) return tiff_error_text("区切り1つが大きすぎます");
  // The buffer only grows, so a smaller chunk can leave older bytes after its own; c.bytes marks
  // where the decoded data ends.
  if (buf.size() < size) {
    // The size comes from the header alone; the zero fill would touch every page of a
    // buffer that Linux granted without having the memory.
    if (!check_reservation(size)) return tiff_error_text("メモリを確保できませんでした");
    try {
      buf.resize(static_cast<size_t>(size));
    } catch (const std::bad_alloc&) {
      return tiff_error_text("メモリを確保できませんでした");
    }
  }
  const auto n = static_cast<uint32_t>(k);
  const tmsize_t got = layout.tiled ? TIFFReadEncodedTile(tif, n, buf.data(), static_cast<tmsize_t>(size))
                                    : TIFFReadEncodedStrip(tif, n, buf.data(), static_cast<tmsize_t>(size));
  if (got < 0) return tiff_error_text(f.last_error());

  Chunk c;
  // With 4 tiles of 256 across a 1000-wide image, k = 7 gives column 3 * 256 = 768 and row 256;
  // the width is then cropped to 1000 - 768 = 232.
  c.col0 = static_cast<uint32_t>((k % layout.across) * layout.chunk_width);
  c.row0 = static_cast<uint32_t>((k / layout.across) * layout.chunk_height);
  c.width = std::min(layout.chunk_width, info.width - c.col0);
  c.height = std::min<uint32_t>(layout.chunk_height, info.height - c.row0);
  const uint64_t stored_width = layout.tiled ? layout.chunk_width : info.width;
  // The stride uses the stored width, not the cropped one, because edge tiles keep their padding.
  // Bit rows are padded to whole bytes: 10 one-bit samples take (10 + 7) / 8 = 2 bytes.
  c.row_stride = info.sample_type == SampleType::Bit1 ? (stored_width * info.samples_per_pixel + 7) / 8
                                                      : stored_width * info.samples_per_pixel;
  c.data = buf.data();
  c.bytes = static_cast<uint64_t>(got);
  return c;
}

}  // namespace zelphar
