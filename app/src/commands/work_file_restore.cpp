#include "commands/work_file_restore.h"

#include <tbb/parallel_for.h>
#include <tbb/task_group.h>

#include <cmath>
#include <filesystem>

#include "commands/class_settings_file.h"
#include "commands/cloud_install.h"
#include "commands/density_commands.h"
#include "commands/layer_commands.h"
#include "commands/tin_commands.h"
#include "commands/work_file_gather.h"
#include "shell/messages.h"
#include "state/app_lists.h"
#include "state/app_state.h"
#include "view/view_key.h"
#include "zelphar/density.h"
#include "zelphar/text_format.h"
#include "zelphar/utf8.h"

namespace zelphar {
namespace {

constexpr Rgba kGreyPoint{128, 128, 128, 255};

bool same_origin(const Vec3d& a, const Vec3d& b) {
  return std::abs(a.x - b.x) <= kOriginTolerance && std::abs(a.y - b.y) <= kOriginTolerance &&
         std::abs(a.z - b.z) <= kOriginTolerance;
}

bool appends_points(const AppState& app, const WorkFile& work, bool extracted) {
  const CloudState& s = *work.cloud_state;
  return extracted && !s.appended_positions.empty() &&
         app.work.cloud->size() + s.appended_positions.size() == s.point_count;
}

std::string mismatch_text(const WorkFile& work) {
  if (work.cloud_state) return kOtherCloudText;
  std::string text = std::string(kOtherCloudText) + "。";
  const std::string name = path_utf8(utf8_path(work.source_cloud_name).filename());
  if (!name.empty()) text += "元の点群: " + name + "。";
  return text + "同じ点群を開いてから、作業を開いてください";
}

void append_points(AppState& app, const CloudState& s) {
  PointCloud& cloud = *app.work.cloud;
  cloud.positions.insert(cloud.positions.end(), s.appended_positions.begin(), s.appended_positions.end());
  update_point_blocks(cloud.blocks, cloud.positions);
  if (cloud.has_colour) {
    const bool stored = s.appended_colours && s.appended_colours->size() == s.appended_positions.size();
    if (stored) {
      cloud.colours.insert(cloud.colours.end(), s.appended_colours->begin(), s.appended_colours->end());
    } else {
      cloud.colours.resize(cloud.positions.size(), kGreyPoint);
    }
  }
  cloud.bounds_min = s.bounds_min;
  cloud.bounds_max = s.bounds_max;
  ViewState& v = app.view;
  v.cloud_box.min = {s.bounds_min.x - cloud.origin.x, s.bounds_min.y - cloud.origin.y,
                     s.bounds_min.z - cloud.origin.z};
  v.cloud_box.max = {s.bounds_max.x - cloud.origin.x, s.bounds_max.y - cloud.origin.y,
                     s.bounds_max.z - cloud.origin.z};
  if (app.work.cloud_info) app.work.cloud_info->point_total = s.point_count;
}

// The sets an import appended, their files in the extraction folder (embedded names were
// checked when the folder was filled).
std::vector<ImportedSet> imported_sets_of(const WorkFile& work, const std::string& folder) {
  std::vector<ImportedSet> sets;
  for (const ImportRecord& r : work.import_records) {
    ImportedSet set;
    if (!r.embedded_name.empty()) set.source_path = path_utf8(utf8_path(folder) / utf8_path(r.embedded_name));
    for (size_t c = 0; c < 256; ++c) set.class_mask[c] = r.class_mask[c] != 0;
    set.point_count = r.added_points;
    if (r.positions) {
      auto points = std::make_shared<ImportedPoints>();
      points->world = *r.positions;
      if (r.colours && r.colours->size() == r.positions->size()) points->colours = *r.colours;
      set.points = std::move(points);
    }
    sets.push_back(std::move(set));
  }
  return sets;
}

// The stored class of every point is already in place; what depends on the classes
// follows, and the history starts afresh.
void restore_classes(AppState& app, const ViewUploads& view, const WorkFile& work) {
  WorkState& w = app.work;
  const uint64_t n = w.cloud->size();
  w.selection_mask.assign(w.selection_mask.empty() ? 0 : n, 0);
  w.flag_undo.reset();  // the flags of the work before
  reset_history(w.edits, n);
  w.class_counts = nonzero_class_counts(count_classes(w.cloud->classes));
  if (!work.class_settings_text.empty())
    apply_class_settings(read_class_settings_text(work.class_settings_text), w.class_table, w.class_counts,
                         w.extra_classes);
  show_changed_classes(app, view);
}

// Each layer's edges and figures depend on that layer alone: found side by side, and
// beside the class restore.
std::vector<TinData> tin_data_of(std::vector<TinLayer>& layers) {
  std::vector<TinData> data(layers.size());
  tbb::parallel_for(size_t{0}, layers.size(), [&](size_t i) {
    TinLayer& layer = layers[i];
    TinData& d = data[i];
    d.tin = Tin{std::move(layer.vertices), std::move(layer.triangles), std::move(layer.source_links)};
    d.edges = tin_edges(d.tin);
    d.stats = tin_stats(d.tin);
  });
  return data;
}

void restore_tins(AppState& app, const WorkFile& work, std::vector<TinData> data) {
  WorkState& w = app.work;
  w.active_tin.reset();
  w.tins.clear();
  w.active_tin_index = 0;
  close_dialog<PendingConfirm>(app.dialog);
  for (size_t i = 0; i < data.size(); ++i) {
    const TinLayer& layer = work.tin_layers[i];
    data[i].generation = next_tin_generation();
    w.tins.push_back(TinEntry{layer.name, std::move(data[i]), layer.visible, layer.colour});
  }
  if (!w.tins.empty()) {
    w.active_tin_index = work.active_tin < w.tins.size() ? work.active_tin : 0;
    w.active_tin = std::move(w.tins[w.active_tin_index].data);
    w.tins[w.active_tin_index].data = TinData{};
  }
  forget_tin_edits(app);
  rebuild_tin_edges(app);
}

void restore_drawings(AppState& app, WorkFile& work) {
  WorkState& w = app.work;
  w.drawing_layers.clear();
  w.drawing_axes_swapped = false;
  app.overlays.drawing.selected_line.reset();
  app.overlays.drawing.line_target_layer.reset();
  if (!work.drawing_layers.empty()) {
    w.drawing_layers = std::move(work.drawing_layers);
    w.drawing_axes_swapped = work.drawing_swap_xy != 0;
  } else if (!work.breaklines.empty()) {
    const size_t index = add_cad_layer(app, kBreaklineLayerName);
    CadLayer& layer = w.drawing_layers[index];
    const Vec3d o = work.origin;
    for (const std::vector<Vec3d>& line : work.breaklines) {
      Polyline3d world;
      for (const Vec3d& p : line) world.push_back({p.x + o.x, p.y + o.y, p.z + o.z});
      layer.polylines.push_back(std::move(world));
    }
    layer.breakline = true;
  }
  for (CadLayer& layer : w.drawing_layers) mark_polylines_changed(layer);
}

void restore_density(AppState& app, WorkFile& work) {
  WorkState& w = app.work;
  w.density_results.clear();
  app.tabs.of<DensityTab>().selected = 0;
  if (!work.density_result) return;
  DensityEntry entry;
  entry.result = std::move(*work.density_result);
  entry.stats = density_stats(entry.result.grid, entry.result.target_density, entry.result.region);
  entry.name = format_text("{}{}", kDensityNamePrefix, 1);
  w.density_results.push_back(std::move(entry));
}

}  // namespace

bool cloud_matches_work(const AppState& app, const WorkFile& work, bool extracted) {
  if (!app.work.cloud) return false;
  const PointCloud& cloud = *app.work.cloud;
  if (!same_origin(cloud.origin, work.origin)) return false;
  if (!work.cloud_state) return cloud.size() == work.point_count;
  const CloudState& s = *work.cloud_state;
  if (s.classes.size() != s.point_count) return false;
  return cloud.size() == s.point_count || appends_points(app, work, extracted);
}

void restore_work_contents(AppState& app, const ViewUploads& view, const std::string& work_path,
                           WorkFile work, std::optional<std::string> extraction_folder) {
  const bool extracted = extraction_folder.has_value();
  if (!cloud_matches_work(app, work, extracted)) {
    show_message(app, mismatch_text(work));
    return;
  }
  if (work.cloud_state && appends_points(app, work, extracted)) {
    append_points(app, *work.cloud_state);
    app.work.imported_sets = imported_sets_of(work, *extraction_folder);
  }
  if (work.cloud_state) {
    app.work.cloud->classes = std::move(work.cloud_state->classes);
    work.cloud_state.reset();
  }
  std::vector<TinData> tins;
  tbb::task_group tin_work;
  tin_work.run([&] { tins = tin_data_of(work.tin_layers); });
  restore_classes(app, view, work);
  tin_work.wait();
  restore_tins(app, work, std::move(tins));
  restore_drawings(app, work);
  app.work.underlays = std::move(work.underlays);
  restore_density(app, work);
  app.view.tools.take_off_pick.reset();
  app.work.flight_routes = std::move(work.flight_routes);
  app.work.measurements.clear();
  for (MeasurementLine& line : work.measurement_lines) app.work.measurements.push_back({std::move(line)});
  app.work.two_point_measurements.clear();
  for (const Measurement& m : work.two_point_measurements) app.work.two_point_measurements.push_back({m});
  app.work.work_file_path = work_path;
  WorkState& w = app.work;
  w.saved_edit_generation = w.edits.class_generation;
  w.saved_imported_sets = w.imported_sets.size();
  w.saved_contents = work_contents_stamp(app);
  show_message(app, kWorkOpenedText + work_path);
}

}  // namespace zelphar
