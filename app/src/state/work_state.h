#pragma once
// The work: everything the work file saves. Installing a cloud replaces it as one unit,
// keeping only what belongs to the area or to the user's class choices.

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "state/edit_history.h"
#include "state/flag_undo.h"
#include "state/measurement_records.h"
#include "zelphar/class_table.h"
#include "zelphar/density_records.h"
#include "zelphar/overlay_records.h"
#include "zelphar/point_cloud.h"
#include "zelphar/save.h"
#include "zelphar/tin_build.h"
#include "zelphar/tpk_format.h"
#include "zelphar/work_records.h"

namespace zelphar {

// One entry of the TIN list.
struct TinEntry {
  std::string name;
  TinData data;
  bool visible = true;
  Rgb colour{200, 200, 200};
};

// A number no density entry made in this run had before.
uint64_t new_density_display_key();

// One density result: the stored grid with its name, summary and visibility.
struct DensityEntry {
  std::string name;
  DensityResult result;
  DensityStats stats;
  bool visible = true;
  // The view's image of the result is kept for this key; every new entry gets its own.
  uint64_t display_key = new_density_display_key();
};

// The loaded cloud's summary for the panels.
struct CloudInfo {
  std::string file_name;
  std::string las_version;  // "1.4"
  uint64_t point_total = 0;
  uint64_t points_shown = 0;
  double extent_x = 0, extent_y = 0, height_range = 0;  // metres, x and y in the file's order
  float load_seconds = 0;
  uint8_t point_format = 0;
};

struct WorkState {
  std::optional<PointCloud> cloud;
  std::optional<CloudInfo> cloud_info;
  std::optional<std::string> source_path;
  std::optional<std::string> work_file_path;
  bool thinned_on_load = false;
  uint32_t load_thin_step = 1;

  ClassTable class_table = default_class_table();
  ClassStyles class_styles{};
  std::vector<std::pair<uint8_t, uint64_t>> class_counts;
  std::vector<uint8_t> extra_classes;  // named by the class-settings file, without points
  EditHistory edits;
  std::vector<uint8_t> selection_mask;
  std::optional<FlagUndo> flag_undo;  // what 直前に戻す puts back
  std::vector<ImportedSet> imported_sets;
  // Class-edit generation and imported sets at the last successful save.
  uint64_t saved_edit_generation = 0, saved_imported_sets = 0;
  std::optional<uint64_t> saved_contents;  // work_contents_stamp then; none before a save
  bool source_from_work_file = false;      // no class-settings file is written beside it

  std::vector<TinEntry> tins;
  std::optional<TinData> active_tin;
  uint64_t active_tin_key = 0;  // new for every TIN built, rebuilt, restored or deleted
  // The entry of the active TIN (its data lives in active_tin); beyond the list: none.
  size_t active_tin_index = 0;
  std::vector<DensityEntry> density_results;
  std::vector<CadLayer> drawing_layers;
  bool drawing_axes_swapped = false;
  std::vector<UnderlayImage> underlays;
  std::vector<FlightRoute> flight_routes;
  std::vector<MeasurementRecord> measurements;
  std::vector<TwoPointRecord> two_point_measurements;
};

// The work a newly installed cloud starts from: flight routes stay (they belong to the
// area), as do the class table's rows and styles and the drawing's axis choice.
WorkState fresh_work(WorkState&& previous);

}  // namespace zelphar
