#pragma once
// Lists built from the App's records for saving, restoring, exporting and the dialogs,
// and the small point-index filters and name checks of the commands. Each is a plain
// function over borrowed data that returns a new list in input order.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "zelphar/class_table.h"
#include "zelphar/measure.h"
#include "zelphar/overlay_records.h"
#include "zelphar/point_cloud.h"
#include "zelphar/region.h"

namespace zelphar {

// Flight routes as the work file keeps them: the derived ground heights left out.
std::vector<FlightRoute> routes_for_save(std::span<const FlightRoute> routes);
std::vector<std::string> cad_layer_names(std::span<const CadLayer> layers);
std::vector<bool> cad_layer_breakline_flags(std::span<const CadLayer> layers);

struct VisibleLayer {
  std::string name;
  std::vector<Polyline3d> polylines;
  Rgb colour;
};
std::vector<VisibleLayer> collect_visible_cad_layers(std::span<const CadLayer> layers);

// Every point of every polyline moved by the offset.
std::vector<Polyline3d> shift_polylines(std::span<const Polyline3d> polylines, const Vec3d& offset);
// Polylines stored relative to the cloud origin, back in world coordinates.
std::vector<Polyline3d> collect_points_relative(std::span<const Polyline3d> polylines,
                                                const std::array<double, 2>& cloud_origin,
                                                double display_z_offset);
// A stored layer is shown when its stored line width is above 0.
void restore_cad_layers_in_place(std::vector<CadLayer>& layers);

// (code, name) of each code.
std::vector<std::pair<uint8_t, std::string>> class_export_items(std::span<const uint8_t> codes,
                                                                const ClassTable& table);
// Whether a class present in the cloud, other than `except`, already has this name.
bool class_name_taken(std::span<const uint8_t> present, uint8_t except, const ClassTable& table,
                      const std::string& name);

struct DensityCells {
  uint64_t columns = 0, rows = 0;
  std::span<const uint32_t> counts;  // column + row x columns
  std::span<const double> sums;
};
// sum / count of each listed cell inside the grid that has points.
std::vector<double> density_cell_means(std::span<const std::array<int64_t, 2>> cells,
                                       const DensityCells& grid);

// The ids below the colour count whose R, G and B each lie within the tolerance.
std::vector<uint32_t> retain_ids_by_colour(std::span<const uint32_t> ids, std::span<const Rgba> colours,
                                           const Rgb& reference, uint8_t tolerance);
// Every index whose colour lies so near the reference.
std::vector<uint32_t> ids_by_colour(std::span<const Rgba> colours, const Rgb& reference, uint8_t tolerance);
// The ids of the feature classes the automatic classification sets anew (3, 4, 5, 6, 14).
std::vector<uint32_t> feature_class_candidates(std::span<const uint32_t> ids,
                                               std::span<const uint8_t> classes);
// Drawing points (relative to their own origin) inside the cloud's plan extent (world),
// edges included; with `swap` a point's y is held against the x range and its x the y range.
size_t count_in_cloud_extent(std::span<const PlanPoint> points, const PlanPoint& drawing_origin,
                             const Vec3d& cloud_min, const Vec3d& cloud_max, bool swap);

// A row of the measurement list: the segment's values and its two ends.
struct MeasureRow {
  SegmentMeasure values;
  Vec3d a, b;
};
MeasureRow measure_row(const Vec3d& a, const Vec3d& b);

bool any_byte_differs(std::span<const uint8_t> bytes, uint8_t value);

// (index, entry) of every present entry, without the excluded index.
template <class T>
std::vector<std::pair<size_t, const T*>> present_entries_except(std::span<const std::optional<T>> list,
                                                                std::optional<size_t> excluded) {
  std::vector<std::pair<size_t, const T*>> out;
  for (size_t i = 0; i < list.size(); ++i)
    if (list[i] && excluded != i) out.emplace_back(i, &*list[i]);
  return out;
}

}  // namespace zelphar
