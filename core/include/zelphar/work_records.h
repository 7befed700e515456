#pragma once
// A whole piece of work as the program holds it between saving and reopening: TIN layers,
// breaklines, density result, measurements, where the cloud came from and how it was
// edited, overlays, and the files embedded in the work file.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "zelphar/class_table.h"
#include "zelphar/density_records.h"
#include "zelphar/overlay_records.h"
#include "zelphar/point_cloud.h"
#include "zelphar/region.h"
#include "zelphar/tin.h"

namespace zelphar {

struct TinLayer {
  std::string name;
  Rgb colour;
  bool visible = true;
  std::vector<Vec3f> vertices;         // relative to the work file's origin
  std::vector<uint32_t> triangles;     // three vertex indices per triangle
  std::vector<uint32_t> source_links;  // empty, or one cloud point per vertex (kNoSourcePoint: none)
  friend bool operator==(const TinLayer&, const TinLayer&) = default;
};

struct DensityResult {
  DensityGrid grid;
  double target_density = 0;
  std::optional<Region> region;
};

// How the source point file is read back when the work is reopened.
struct CloudSource {
  uint8_t text_source = 0;  // 1: text/CSV read with the delimiter and roles below
  std::string embedded_name;
  uint8_t delimiter = 0;              // TxtDelimiter; above 3 means 0 when used
  std::vector<uint8_t> column_roles;  // TxtRole per column, at most 256
  friend bool operator==(const CloudSource&, const CloudSource&) = default;
};

// One point set that an import added to the cloud.
struct ImportRecord {
  std::string embedded_name;  // empty when the record keeps its points itself
  ClassMask class_mask{};
  uint64_t added_points = 0;
  std::optional<std::vector<Vec3d>> positions;  // world coordinates
  std::optional<std::vector<Rgba>> colours;     // one per position; only with positions
  friend bool operator==(const ImportRecord&, const ImportRecord&) = default;
};

// The state of the edited cloud: every point's class and the points appended after loading.
struct CloudState {
  uint64_t point_count = 0;
  Vec3d bounds_min;
  Vec3d bounds_max;
  std::vector<uint8_t> classes;           // point_count of them
  std::vector<Vec3f> appended_positions;  // relative to the work file's origin
  std::optional<std::vector<Rgba>> appended_colours;
  friend bool operator==(const CloudState&, const CloudState&) = default;
};

// One embedded file as read: where its bytes lie in the work file.
struct WorkFileCatalogEntry {
  std::string name;
  uint64_t data_offset = 0;
  uint64_t data_length = 0;
  friend bool operator==(const WorkFileCatalogEntry&, const WorkFileCatalogEntry&) = default;
};

// One file to embed when saving.
struct EmbedRequest {
  std::string name;
  std::filesystem::path source_path;
};

struct WorkFile {
  Vec3d origin;
  uint64_t point_count = 0;
  std::string source_cloud_name;
  std::vector<TinLayer> tin_layers;
  uint32_t active_tin = 0;
  std::vector<std::vector<Vec3d>> breaklines;  // relative to origin
  std::optional<DensityResult> density_result;
  std::vector<Measurement> two_point_measurements;
  std::optional<CloudSource> cloud_source;
  std::vector<ImportRecord> import_records;
  std::optional<CloudState> cloud_state;
  std::string class_settings_text;
  uint8_t zone = 0;
  uint8_t axis_order = 0;  // 0 not recorded, 1 X = east, 2 X = north
  std::vector<FlightRoute> flight_routes;
  std::vector<MeasurementLine> measurement_lines;
  uint32_t thinning_step = 0;  // 0 (not recorded) is taken as 1
  uint8_t drawing_swap_xy = 0;
  std::vector<CadLayer> drawing_layers;
  std::vector<UnderlayImage> underlays;
  std::vector<WorkFileCatalogEntry> catalog;
  uint64_t fingerprint = 0;
  uint64_t catalog_offset = 0;
};

}  // namespace zelphar
