#pragma once
// Running a tool tile by tile: square plan tiles widened by an overlap, each tile's marks
// kept only where they fall in the tile itself.

#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <span>

#include "zelphar/filter_types.h"
#include "zelphar/tile_points.h"

namespace zelphar {

// Called with one tile's point indices (ascending) and the sink to report through.
using TileCallback = std::function<MarkResult(std::span<const uint32_t> tile, const ProgressSink& sink)>;

struct TilingLimits {
  uint64_t tile_points = kDefaultTilePoints;
  // Longest tile edge in metres (infinite: points alone decide). Detectors with a fixed
  // grid cap set it so that a tile widened by the overlap always fits the cap.
  double max_tile_edge = std::numeric_limits<double>::infinity();
  // Peak bytes per point of one callback, for the memory check before the run starts.
  uint64_t bytes_per_tile_point = 0;
  // The memory the system can give (none: read it when the run starts).
  std::optional<uint64_t> available_memory = std::nullopt;
};

inline constexpr uint64_t kMaxTiles = 10'000;

// Splits the candidates into square plan tiles widened by `overlap`, runs the callback on
// each and keeps the marks that fall in the tile itself. Refuses a run whose largest tile
// would not fit in memory before any tile runs; cancellation is checked before every tile
// through the job cells.
MarkResult run_tiled(std::span<const Vec3f> positions, std::span<const uint32_t> candidates, double overlap,
                     const TileCallback& callback, const TilingLimits& limits, ProgressCells& cells);

}  // namespace zelphar
