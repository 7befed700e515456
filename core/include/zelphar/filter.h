#pragma once
// Running one classification tool: the driver that chooses the candidates and runs the
// tool over them, tile by tile for the large ones. The tools' vocabulary and the tile
// size setting come with it.

#include <cstdint>
#include <optional>
#include <span>

#include "zelphar/filter_types.h"
#include "zelphar/point_cloud.h"
#include "zelphar/region.h"
#include "zelphar/tile_points.h"

namespace zelphar {

// The tile overlap in metres of the tiled kinds (0 for the others).
double tile_overlap(FilterKind kind, const FilterParams& params);

// Chooses the candidates and runs the tool of `kind` (the chain kinds 0 and 18 are not
// runnable themselves); tiled kinds cut tiles of `tile_points` points.
MarkResult run_filter(const PointCloud& cloud, FilterKind kind, const FilterParams& params,
                      const std::optional<Region>& target, const ClassMask& visibility, ProgressCells& cells,
                      uint64_t tile_points = kDefaultTilePoints);

// As run_filter, with the tiling fixed by the caller (tests, benchmarks).
MarkResult run_filter_with(const PointCloud& cloud, FilterKind kind, const FilterParams& params,
                           const std::optional<Region>& target, const ClassMask& visibility,
                           ProgressCells& cells, uint64_t tile_points);

// Runs a tool over a candidate list chosen by the caller (the chains apply marks to the
// very candidates the tool saw).
MarkResult run_filter_on(const PointCloud& cloud, FilterKind kind, const FilterParams& params,
                         std::span<const uint32_t> candidates, ProgressCells& cells, uint64_t tile_points);

}  // namespace zelphar
