#include "commands/work_file_gather.h"

#include <filesystem>

#include "commands/open_events.h"
#include "commands/tin_commands.h"
#include "state/app_state.h"
#include "zelphar/tiff_georef.h"
#include "zelphar/tiff_io.h"
#include "zelphar/tpk_catalog.h"
#include "zelphar/tpk_ext.h"
#include "zelphar/utf8.h"

namespace zelphar {
namespace {

namespace fs = std::filesystem;

constexpr uint32_t kMaxNameTries = 10'000;

bool is_plain_file(const fs::path& path) {
  std::error_code ec;
  const fs::file_status st = fs::symlink_status(path, ec);
  return !ec && fs::is_regular_file(st);
}

bool is_las_path(const std::string& path) {
  return !is_text_points_extension(path) && !is_tiff_path(utf8_path(path));
}

std::vector<TinLayer> tin_layers_of(const WorkState& w, uint32_t& active) {
  std::vector<TinLayer> layers;
  active = 0;
  for (size_t i = 0; i < w.tins.size(); ++i) {
    const TinEntry& e = w.tins[i];
    const Tin& tin = (i == w.active_tin_index && w.active_tin) ? w.active_tin->tin : e.data.tin;
    if (tin.vertices.empty()) continue;
    if (i == w.active_tin_index) active = static_cast<uint32_t>(layers.size());
    layers.push_back(TinLayer{e.name, e.colour, e.visible, tin.vertices, tin.triangles, tin.source});
  }
  return layers;
}

CloudState cloud_state_of(const WorkState& w) {
  const PointCloud& cloud = *w.cloud;
  CloudState s;
  s.point_count = cloud.size();
  s.bounds_min = cloud.bounds_min;
  s.bounds_max = cloud.bounds_max;
  s.classes = cloud.classes;
  uint64_t imported = 0;
  for (const ImportedSet& set : w.imported_sets) imported += set.point_count;
  const size_t first = imported < cloud.size() ? cloud.size() - static_cast<size_t>(imported) : 0;
  s.appended_positions.assign(cloud.positions.begin() + static_cast<ptrdiff_t>(first), cloud.positions.end());
  if (cloud.has_colour && cloud.colours.size() == cloud.size())
    s.appended_colours.emplace(cloud.colours.begin() + static_cast<ptrdiff_t>(first), cloud.colours.end());
  return s;
}

ImportRecord import_record_of(const ImportedSet& set, std::string embedded_name) {
  ImportRecord r;
  r.embedded_name = std::move(embedded_name);
  for (size_t c = 0; c < 256; ++c) r.class_mask[c] = set.class_mask[c] ? 1 : 0;
  r.added_points = set.point_count;
  if (set.points) {
    r.positions = set.points->world;
    if (!set.points->colours.empty()) r.colours = set.points->colours;
  }
  return r;
}

std::string file_name_or(const fs::path& path, const char* fallback) {
  const std::string name = path_utf8(path.filename());
  return name.empty() ? std::string(fallback) : name;
}

}  // namespace

std::string unique_embed_name(const std::string& name, const std::vector<EmbedRequest>& taken) {
  const auto free = [&](const std::string& candidate) {
    for (const EmbedRequest& e : taken)
      if (same_file_name(e.name, candidate)) return false;
    return true;
  };
  if (free(name)) return name;
  const fs::path p = utf8_path(name);
  const std::string stem = path_utf8(p.stem()), ext = path_utf8(p.extension());
  for (uint32_t n = 2; n < kMaxNameTries; ++n) {
    std::string candidate = stem + "_" + std::to_string(n) + ext;
    if (free(candidate)) return candidate;
  }
  return name;  // the writer refuses the clash with its own words
}

std::string default_work_file_name(const std::string& source_path) {
  const std::string stem = path_utf8(utf8_path(source_path).stem());
  return (stem.empty() ? std::string("作業") : stem) + ".tqk";
}

Result<WorkSavePlan> gather_work_file(const AppState& app, std::string class_settings_text) {
  const WorkState& w = app.work;
  const PointCloud& cloud = *w.cloud;
  const std::string source = w.source_path.value_or("");
  WorkSavePlan plan;
  WorkFile& m = plan.model;

  plan.embeds.push_back({file_name_or(utf8_path(source), kDefaultCloudName), utf8_path(source)});
  const std::string cloud_name = plan.embeds[0].name;
  if (is_tiff_path(utf8_path(source)))
    if (const auto world = find_world_file(utf8_path(source)))
      plan.embeds.push_back({unique_embed_name(file_name_or(*world, "world"), plan.embeds), *world});
  for (size_t i = 0; i < w.imported_sets.size(); ++i) {
    const ImportedSet& set = w.imported_sets[i];
    std::string embedded;
    if (!set.points) {
      if (!is_plain_file(utf8_path(set.source_path))) return error(kMissingImportText + set.source_path);
      embedded = unique_embed_name(
          std::to_string(i) + "_" + file_name_or(utf8_path(set.source_path), "import"), plan.embeds);
      plan.embeds.push_back({embedded, utf8_path(set.source_path)});
    }
    m.import_records.push_back(import_record_of(set, std::move(embedded)));
  }
  if (Status s = check_overlay_save_limits(w.drawing_layers, w.underlays); !s) return s.err();

  m.origin = cloud.origin;
  m.point_count = cloud.size();
  m.source_cloud_name = source;
  m.tin_layers = tin_layers_of(w, m.active_tin);
  m.breaklines = local_breaklines(w, cloud.origin);
  const size_t density = app.tabs.of<DensityTab>().selected;
  if (density < w.density_results.size()) m.density_result = w.density_results[density].result;
  m.two_point_measurements.assign(w.two_point_measurements.begin(), w.two_point_measurements.end());
  m.measurement_lines.assign(w.measurements.begin(), w.measurements.end());
  CloudSource cs;
  const bool las = is_las_path(source);
  cs.text_source = las ? 0 : 1;
  cs.embedded_name = cloud_name;
  if (is_text_points_extension(source)) {
    cs.delimiter = static_cast<uint8_t>(app.session.text_format.delimiter);
    for (TxtRole r : app.session.text_format.roles) cs.column_roles.push_back(static_cast<uint8_t>(r));
  }
  m.cloud_source = std::move(cs);
  m.cloud_state = cloud_state_of(w);
  m.class_settings_text = std::move(class_settings_text);
  m.flight_routes = w.flight_routes;
  m.zone = app.session.plane_zone;
  m.axis_order = !las ? 0 : (app.view.x_is_east ? 2 : 1);
  m.thinning_step = w.thinned_on_load ? w.load_thin_step : 1;
  m.drawing_layers = w.drawing_layers;
  m.drawing_swap_xy = w.drawing_axes_swapped ? 1 : 0;
  m.underlays = w.underlays;
  return plan;
}

uint64_t work_contents_stamp(const AppState& app) {
  const WorkState& w = app.work;
  uint64_t h = kFnvOffsetBasis;
  const auto mix = [&h](uint64_t v) { h = fnv1a64({reinterpret_cast<const uint8_t*>(&v), sizeof v}, h); };
  mix(w.edits.records.size());
  mix(w.edits.position);
  mix(w.tins.size());
  mix(w.active_tin_key);
  mix(w.active_tin ? w.active_tin->tin.triangles.size() : 0);
  mix(w.drawing_layers.size());
  for (const CadLayer& layer : w.drawing_layers) {
    mix(layer.polylines.size());
    mix(layer.polylines_generation);
  }
  mix(w.measurements.size());
  mix(w.two_point_measurements.size());
  mix(w.density_results.size());
  mix(w.flight_routes.size());
  mix(w.underlays.size());
  return h;
}

}  // namespace zelphar
