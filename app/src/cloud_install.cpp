/*
 * Turns a freshly loaded point cloud into the application's current one. install_loaded_cloud
 * picks the points to draw, uploads them, clears what belonged to the previous cloud, sets axes,
 * camera, clipping range and class list, and then moves the cloud into the state. The order
 * matters: the axis order must be known before the camera is framed and the summary written, and
 * the class counts must be there before the class-settings file is read. refresh_point_display
 * redraws the installed cloud by the current limit and selection.
 */
#include "cloud_install.h"

#include <cmath>

#include "app_lists.h"
#include "open_events.h"
#include "zelphar/decimate.h"
#include "zelphar/las_io.h"
#include "zelphar/text_format.h"
#include "zelphar/tiff_io.h"

namespace zelphar {
namespace {

constexpr const char* kClassSettingsSuffix = ".分類設定.txt";
constexpr uint64_t kNoDisplayLimit = UINT64_MAX;
// Codes the class list shows anyway; a settings line for them adds no extra class.
constexpr uint8_t kFirstExtraClass = 11, kReviewClass = 19;

// Accepts decimal digits with an optional leading plus and refuses empty text, a minus, spaces and
// values above max. The test against max after each digit ends the loop early, so with the small
// limits used here v cannot overflow: for "300" and max 255 it goes 3, 30, 300 and is refused.
std::optional<uint64_t> parse_decimal(std::string_view s, uint64_t max) {
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  if (s.empty()) return std::nullopt;
  uint64_t v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return std::nullopt;
    v = v * 10 + static_cast<uint64_t>(c - '0');
    if (v > max) return std::nullopt;
  }
  return v;
}

// Runs after the new points are uploaded and before the new axes, box and range are set. Picked
// points, marks and class edits refer to the old cloud's points and would mean others in the new
// one.
void discard_previous_work(AppState& app) {
  app.clipped_display.reset();
  app.clipped_display_pending.reset();
  app.selected_point.reset();
  app.hovered_point.reset();
  app.measure_picks.clear();
  app.measurements.clear();
  app.two_point_measurements.clear();
  app.class_history = ClassEditHistory{};
  app.operation_message.clear();
  app.status_text.clear();
  app.saved_edit_generation = 0;
  app.saved_imported_sets = 0;
  app.fit_pending = true;
  app.selection_mask.clear();
  app.imported_sets.clear();
  app.import_dialog.reset();
  app.density_results.clear();
  app.active_tin.reset();
  app.tins.clear();
  app.pending_confirm = PendingConfirm{};
  app.drawing_layers.clear();
  app.drawing_entities.clear();
  app.jobs.drawing_import_slot.reset();
  app.line_points.clear();
  app.tool_message.clear();
  // Flight routes stay: they belong to the area, not to the cloud.
}

void set_axis_order(AppState& app, const std::string& path) {
  app.source_without_axes = is_text_points_extension(path) || is_tiff_path(path);
  if (app.source_without_axes) {
    app.x_is_east = true;
    app.view_camera.survey_axes = 0;
    return;
  }
  uint8_t choice = app.axis_choice;
  // A choice serves one load; 2 puts it back to not chosen. Without a choice, a file that
  // is_trend_point_las recognises gets survey order and others get X east.
  app.axis_choice = 2;
  if (choice == 2) choice = is_trend_point_las(path) ? 0 : 1;
  app.x_is_east = choice == 1;
  app.view_camera.survey_axes = app.x_is_east ? 0 : 1;
}

bool finite_box(const CloudBox& b) {
  return std::isfinite(b.min.x) && std::isfinite(b.min.y) && std::isfinite(b.min.z) &&
         std::isfinite(b.max.x) && std::isfinite(b.max.y) && std::isfinite(b.max.z);
}

void frame_camera(AppState& app) {
  // set_axis_order has set the axis order already, and it must outlive the reset to a default
  // Camera.
  const uint8_t survey = app.view_camera.survey_axes;
  app.view_camera = Camera{};
  app.view_camera.target = {0, 0, 0};
  app.view_camera.yaw = 45;
  app.view_camera.pitch = 35.264;
  app.view_camera.distance = 10;
  app.view_camera.ortho = 0;
  app.view_camera.survey_axes = survey;
  // A box with an infinite or NaN corner would spoil the fit, so the fixed view above stays.
  if (finite_box(app.cloud_box))
    fit_camera_to_box(app.view_camera, app.cloud_box.min, app.cloud_box.max, app.view_size[0],
                      app.view_size[1]);
}

void reset_class_table(AppState& app) {
  const ClassTable defaults = default_class_table();
  // Entry 255 is left out and keeps the name and colour that fill_app_state gave it.
  for (size_t i = 0; i < app.class_table.size() && i < defaults.size() && i < 255; ++i) {
    app.class_table[i].name = defaults[i].name;
    app.class_table[i].colour = defaults[i].colour;
  }
}

void apply_class_settings_file(AppState& app, const std::string& cloud_path) {
  const Result<std::string> text = read_file_limited(class_settings_path_for(cloud_path), kSettingsReadLimit);
  if (!text) return;
  std::string_view rest = *text;
  while (!rest.empty()) {
    const size_t end = rest.find('\n');
    std::string_view line = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    const auto parsed = parse_class_settings_line(line);
    if (!parsed) continue;
    if (parsed->code < app.class_table.size()) {
      app.class_table[parsed->code].name = parsed->name;
      app.class_table[parsed->code].colour = parsed->colour;
    }
    // A code that has points is listed through class_counts, so it is not added as an extra; of
    // the others, codes 11 to 254 except 19 are.
    bool counted = false;
    for (const auto& [code, n] : app.class_counts) counted = counted || code == parsed->code;
    if (!counted && parsed->code != kReviewClass && parsed->code >= kFirstExtraClass)
      app.extra_classes.push_back(parsed->code);
  }
}

CloudInfo summary_of(const PointCloud& cloud, const std::string& path, bool survey_order, size_t shown,
                     float seconds) {
  CloudInfo info;
  info.file_name = file_name_of(path);
  info.las_version =
      format_text("{}.{}", unsigned{cloud.las_version.major}, unsigned{cloud.las_version.minor});
  info.point_total = cloud.source_point_count;
  info.points_shown = shown;
  const double dx = cloud.bounds_max.x - cloud.bounds_min.x, dy = cloud.bounds_max.y - cloud.bounds_min.y;
  // In survey order X runs north, so dx is the north-south extent; otherwise X runs east.
  info.north_south = survey_order ? dx : dy;
  info.east_west = survey_order ? dy : dx;
  info.height_range = cloud.bounds_max.z - cloud.bounds_min.z;
  info.load_seconds = seconds;
  info.point_format = cloud.point_format;
  return info;
}

uint64_t limit_in_force(const AppState& app, uint64_t points) {
  const uint64_t d = app.display_point_limit_default;
  // The limit applies once a cloud has more than twice as many points as it allows. With d at
  // 4,000,000, a cloud of 8,000,000 points gets no limit and one of 8,000,001 gets 4,000,000.
  return 2 * d < points ? d : kNoDisplayLimit;
}

}  // namespace

uint64_t install_subset_size(const AppState& app, uint64_t points) {
  // While a page has lifted the limit, saved_display_limit is set and the lifted value decides, so
  // the page goes on showing its points; kMaxDisplayPoints caps both cases.
  const uint64_t limit = app.saved_display_limit ? app.display_point_limit : limit_in_force(app, points);
  return std::min<uint64_t>(limit, kMaxDisplayPoints);
}

std::optional<ClassSettingsLine> parse_class_settings_line(std::string_view line) {
  std::string_view fields[5];
  size_t n = 0;
  for (;;) {
    const size_t tab = line.find('\t');
    // Tested before the store, so a sixth field ends the parse instead of writing past the array.
    if (n == 5) return std::nullopt;
    fields[n++] = line.substr(0, tab);
    if (tab == std::string_view::npos) break;
    line.remove_prefix(tab + 1);
  }
  if (n != 5) return std::nullopt;
  // 254 is the highest code a settings line may name, which keeps class 255 out of its reach.
  const auto code = parse_decimal(fields[0], 254);
  const auto r = parse_decimal(fields[1], 255), g = parse_decimal(fields[2], 255),
             b = parse_decimal(fields[3], 255);
  if (!code || !r || !g || !b) return std::nullopt;
  return ClassSettingsLine{static_cast<uint8_t>(*code),
                           Rgb{static_cast<uint8_t>(*r), static_cast<uint8_t>(*g), static_cast<uint8_t>(*b)},
                           std::string(fields[4])};
}

std::string class_settings_path_for(const std::string& cloud_path) {
  return cloud_path + kClassSettingsSuffix;
}

void refresh_point_display(AppState& app, const ViewUploads& view) {
  if (!app.cloud) return;
  const uint64_t n = std::min<uint64_t>(app.display_point_limit, kMaxDisplayPoints);
  app.display_subset = sample_indices(app.cloud->size(), n);
  const std::vector<PointVertex> vertices =
      build_point_vertices(app.display_subset, *app.cloud, app.selection_mask);
  if (view.set_points) view.set_points(vertices);
  if (app.cloud_info) app.cloud_info->points_shown = vertices.size();
}

void install_loaded_cloud(AppState& app, LoadedCloud loaded, uint32_t step, const ViewUploads& view) {
  PointCloud& cloud = *loaded.cloud;
  const std::string& path = loaded.source_path;
  app.underlays.clear();
  if (view.clear_underlays) view.clear_underlays();
  if (view.set_origin) view.set_origin(cloud.origin);
  app.work_file_path.reset();

  const uint64_t n = cloud.size();
  const uint64_t size = install_subset_size(app, n);
  if (app.saved_display_limit) {
    app.saved_display_limit = limit_in_force(app, n);  // the clipping or filter page keeps every point drawn
  } else {
    app.display_point_limit = limit_in_force(app, n);
  }
  const std::shared_ptr<SubsetGuess> guess = std::move(app.subset_guess);
  // The guess is taken only if its choosing has finished and was made for this very count and
  // size; the acquire load comes first, before ids are read. Otherwise the subset is chosen here.
  if (guess && guess->done.load(std::memory_order_acquire) && guess->count == n && guess->size == size) {
    app.display_subset = std::move(guess->ids);
  } else {
    app.display_subset = sample_indices(n, size);
  }
  // The mask is left empty because selection_mask still holds the previous cloud's marks at this
  // point.
  const std::vector<PointVertex> vertices = build_point_vertices(app.display_subset, cloud, {});
  if (view.set_points) view.set_points(vertices);

  discard_previous_work(app);
  set_axis_order(app, path);
  if (is_tiff_path(path))
    if (const auto zone = tiff_plane_zone(path)) app.plane_zone = static_cast<uint8_t>(*zone);
  app.source_path = path;

  app.cloud_origin = {cloud.origin.x, cloud.origin.y};
  app.display_z_offset = cloud.origin.z;
  // The box is relative to the origin, and so is plane_height below: bounds of 1000 to 1100 with
  // an origin of 1050 become -50 to 50. range_lower and range_upper stay world heights.
  app.cloud_box.min = {cloud.bounds_min.x - cloud.origin.x, cloud.bounds_min.y - cloud.origin.y,
                       cloud.bounds_min.z - cloud.origin.z};
  app.cloud_box.max = {cloud.bounds_max.x - cloud.origin.x, cloud.bounds_max.y - cloud.origin.y,
                       cloud.bounds_max.z - cloud.origin.z};
  app.range_reference = cloud.origin.z;
  app.plane_height = (app.cloud_box.min.z + app.cloud_box.max.z) / 2;
  frame_camera(app);

  app.view_locked = false;
  app.clip_shape = 0;
  app.range_points.clear();
  app.range_shape.reset();
  app.saved_view.reset();
  app.range_upper_on = false;
  app.range_keep_inside = true;
  app.range_lower_on = false;
  // The test hook puts a fixed shape in place. "outside" gets the rectangle, like other unlisted
  // text, and then keeps the points outside it.
  if (app.clip_test) {
    if (*app.clip_test == "poly") {
      app.range_shape = PolygonShape{{PlanPoint{-40, -30}, PlanPoint{40, -20}, PlanPoint{10, 40}}};
    } else if (*app.clip_test == "circle") {
      app.range_shape = CircleShape{35, 0, 0};
    } else {
      app.range_shape = RectangleShape{-30, -30, 30, 30};
    }
    app.range_keep_inside = *app.clip_test != "outside";
  }
  app.range_lower = cloud.bounds_min.z;
  app.range_upper = cloud.bounds_max.z;

  app.class_counts = nonzero_class_counts(cloud.class_histogram);
  app.extra_classes.clear();
  reset_class_table(app);
  if (!app.class_settings_off) apply_class_settings_file(app, path);

  // Reads the cloud's figures before the move below empties it.
  app.cloud_info = summary_of(cloud, path, !app.x_is_east, vertices.size(), loaded.seconds);
  app.cloud = std::move(cloud);
  loaded.cloud.reset();

  app.thinned_on_load = step >= 2;
  app.load_thin_step = step;
  if (step >= 2 && !app.pending_work)
    app.pending_message = format_text(
        "点群が大きくてメモリに入らないため、{}個に1個に間引いて読み込みました。\n\n"
        "・見るだけではなく、編集と作業保存（.tqk）はできます。\n"
        "・LAS/LAZへの保存、分類別の書き出し、インポートはできません（元の点群と点の番号が合わないため）。",
        step);
}

}  // namespace zelphar
