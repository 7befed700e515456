#pragma once
// LAS/LAZ files into a PointCloud: the checked header summary, the plane zone a file
// declares, the producer's axis order, the thinning step, and the point load.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>

#include "zelphar/plane_zone.h"
#include "zelphar/point_cloud.h"

namespace zelphar {

struct LasInfo {
  uint64_t point_count = 0;
  Vec3d bounds_min;
  Vec3d bounds_max;
  uint8_t version_major = 1;
  uint8_t version_minor = 2;
  uint8_t point_format = 0;
  bool has_colour = false;
  uint64_t file_size = 0;
  uint16_t point_record_length = 0;
  bool compressed = false;
};

// Where a LAS file lies inside the file read (a work file holds its source cloud so): its
// offsets count from `offset`; it ends `length` bytes later or with the outer file.
struct FileWindow {
  uint64_t offset = 0;
  uint64_t length = UINT64_MAX;
};

LoadResult<LasInfo> read_las_info(const std::filesystem::path& path, FileWindow window = {});

// The zone 1..19 of the first WKT or GeoKey record that names one; none on any failure.
std::optional<PlaneZone> las_plane_zone(const std::filesystem::path& path);

// True when the producer writes the survey axis order (x north, y east).
bool is_trend_point_las(const std::filesystem::path& path);

// The zone of an EPSG code of the JGD2011, JGD2000 or Tokyo plane systems.
std::optional<PlaneZone> zone_from_epsg(uint64_t code);

// Zone from the data of a WKT record (the last EPSG authority entry).
std::optional<PlaneZone> zone_from_wkt(std::span<const uint8_t> data);

// Zone from a GeoTIFF key directory; `stop` is set when the record is damaged, which
// ends the whole search without a zone.
std::optional<PlaneZone> zone_from_geokeys(std::span<const uint8_t> data, bool& stop);

// The thinning step for N points under the limits (1 when the file fits).
uint64_t thinning_step_for(uint64_t point_count, const LoadLimits& limits);
LoadResult<uint64_t> auto_thinning_step(const std::filesystem::path& path, const LoadLimits& limits);

// Keeps the points whose file index is a multiple of `step`, positions relative to the
// centre of the header bounds. Progress after every chunk of up to 1,000,000 points.
LoadResult<PointCloud> load_las(const std::filesystem::path& path, uint64_t step, const LoadLimits& limits,
                                const ProgressSink& progress, FileWindow window = {});

}  // namespace zelphar
