#pragma once
// Parcel boundaries (筆界) from the data folder of the parcel program Borvane: one JSON
// file per cell of 0.01 degree of longitude and latitude, in the folder "cells".

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "zelphar/plane_zone.h"
#include "zelphar/point_cloud.h"
#include "zelphar/region.h"
#include "zelphar/result.h"

namespace zelphar {

struct ParcelBoundary {
  std::string label;  // "市町村 大字名 地番", the non-empty ones joined by one space
  std::vector<std::vector<PlanPoint>> rings;  // x = easting, y = northing (world metres)
};

struct ParcelLoad {
  std::vector<ParcelBoundary> parcels;  // cell by cell, in file order within a cell
  size_t cells_read = 0;
  size_t cells_missing = 0;
  bool truncated = false;  // the parcel limit was reached and reading stopped
};

struct PlanExtent {
  double min_east = 0, min_north = 0, max_east = 0, max_north = 0;
};

inline constexpr double kCellDegrees = 0.01;
inline constexpr double kCellMarginDegrees = 0.004;
inline constexpr int64_t kMaxParcelCells = 400;
inline constexpr uint64_t kMaxCellFileBytes = 67'108'864;

// The user's data-folder setting, else <local application data>/Programs/Borvane/public;
// only when its folder "cells" is a real directory (not a symbolic link).
std::optional<std::filesystem::path> find_borvane_data_dir(
    const std::optional<std::filesystem::path>& setting,
    const std::optional<std::filesystem::path>& local_app_data);

// The parcels of one cell file's JSON (an array of parcels) that meet `extent`, in file
// order; an error when the text is no JSON array.
Result<std::vector<ParcelBoundary>> parse_parcel_cell(std::string_view json, PlaneZone zone,
                                                      const PlanExtent& extent);

// The parcels of the cells around `extent` (metres of `zone`) that meet it, each parcel
// once, at most `max_parcels`.
Result<ParcelLoad> load_parcel_boundaries(const std::filesystem::path& data_dir, PlaneZone zone,
                                          const PlanExtent& extent, size_t max_parcels,
                                          const ProgressSink& progress);

}  // namespace zelphar
