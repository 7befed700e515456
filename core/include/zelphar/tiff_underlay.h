#pragma once
// Georeferenced colour TIFFs decoded into a picture to lay under the cloud.

#include <array>
#include <cstdint>
#include <filesystem>
#include <vector>

#include "zelphar/overlay_records.h"
#include "zelphar/point_cloud.h"

namespace zelphar {

struct UnderlayRaster {
  std::vector<uint8_t> pixels;          // RGBA, rows from the top, width × height × 4
  std::array<PlanCorner, 4> corners{};  // outer corners: top-left, top-right, bottom-left, bottom-right
  uint32_t width = 0;
  uint32_t height = 0;
};

inline constexpr uint64_t kTiffUnderlayByteLimit = 4ull << 30;

// byte_limit bounds the decoder's buffers as in open_tiff.
LoadResult<UnderlayRaster> read_underlay_image(const std::filesystem::path& path, uint32_t max_texture_side,
                                               const ProgressSink& progress,
                                               uint64_t byte_limit = kTiffUnderlayByteLimit);

}  // namespace zelphar
