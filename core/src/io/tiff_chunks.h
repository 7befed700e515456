#pragma once
// Walking a TIFF image chunk by chunk (strips or tiles, numbered across then down),
// decoding one at a time into a reused buffer. Edge tiles come back padded to the full
// tile; the chunk's data width and height say how much of it is image.

#include <cstdint>
#include <optional>
#include <vector>

#include "zelphar/tiff_io.h"

namespace zelphar {

enum class SampleType { U8, U16, U32, U64, I8, I16, I32, I64, F16, F32, F64, Bit1, Other };

struct TiffImageInfo {
  uint32_t width = 0, height = 0;
  uint16_t samples_per_pixel = 1;
  uint16_t planar_config = 1;
  uint16_t photometric = 1;
  bool has_photometric = false;
  SampleType sample_type = SampleType::Other;
};

TiffImageInfo tiff_image_info(const TiffFile& f);

inline constexpr uint64_t kMaxChunks = 4'294'967'296ULL;

struct ChunkLayout {
  bool tiled = false;
  uint32_t chunk_width = 0, chunk_height = 0;  // tile size, or image width and rows per strip
  uint64_t across = 0, down = 0, count = 0;
};

inline constexpr const char* kTiffBadChunkingText = "TIFFの区切り方が正しくありません";
inline constexpr const char* kTiffTooManyChunksText = "TIFFの区切りが多すぎます";
inline constexpr const char* kTiffTruncatedText = "TIFFが途中で切れています";
inline constexpr const char* kTiffBadSizeText = "TIFFの縦横の大きさが正しくありません";

// BadContent "TIFFの区切り方が正しくありません" when a chunk side is 0.
LoadResult<ChunkLayout> chunk_layout(const TiffFile& f, const TiffImageInfo& info);

struct Chunk {
  uint32_t col0 = 0, row0 = 0;     // image position of the chunk's first pixel
  uint32_t width = 0, height = 0;  // data width and height (cropped at the edges)
  uint64_t row_stride = 0;         // samples (or, for 1-bit data, bytes) from one row to the next
  const uint8_t* data = nullptr;
  uint64_t bytes = 0;  // bytes decoded
};

// Decodes chunk k into buf; decoder errors become "TIFFを読めませんでした（…）".
LoadResult<Chunk> decode_chunk(const TiffFile& f, const TiffImageInfo& info, const ChunkLayout& layout,
                               uint64_t k, std::vector<uint8_t>& buf);

size_t sample_bytes(SampleType t);

}  // namespace zelphar
