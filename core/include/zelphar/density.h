#pragma once
// Point density: counting the selected points in a regular plan grid, deciding which
// cells belong to the surveyed area, the summary against a target density, and the CSV
// report.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "zelphar/density_records.h"
#include "zelphar/point_cloud.h"
#include "zelphar/region.h"
#include "zelphar/result.h"

namespace zelphar {

inline constexpr const char* kBadCellText = "格子の大きさは、0より大きい数にしてください";
inline constexpr const char* kNoTargetPointsText = "対象の点がありません（範囲や分類を確かめてください）";

// A point takes part when class_flags[class] is 1 and, with a region, it matches the region
// (finite coordinates, plan shape, height band) as the region's select_inside asks.
Result<DensityGrid> density_grid(std::span<const Vec3f> positions, std::span<const uint8_t> classes,
                                 const ClassMask& class_flags, const std::optional<Region>& region,
                                 double cell, const ProgressSink& progress);

// The grid density_grid would give, without counting: origin, cell and size only (counts
// and heights empty), with the same failures. One pass over the points.
Result<DensityGrid> density_frame(std::span<const Vec3f> positions, std::span<const uint8_t> classes,
                                  const ClassMask& class_flags, const std::optional<Region>& region,
                                  double cell, const ProgressSink& progress);

// One byte per cell: 1 when the cell belongs to the surveyed area.
std::vector<uint8_t> density_counted_cells(const DensityGrid& grid, const std::optional<Region>& region);

DensityStats density_stats(const DensityGrid& grid, double target, const std::optional<Region>& region);

// The whole text of 点密度.csv (UTF-8 with byte-order mark, CR LF lines).
std::string density_csv(const DensityGrid& grid, const Vec3d& cloud_origin, double target,
                        const std::optional<Region>& region, bool north_is_x);

// Writes the report to `path` through a temporary file beside it; refuses an existing path.
Status write_density_report(const std::filesystem::path& path, const std::string& text);

}  // namespace zelphar
