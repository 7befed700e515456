/*
 * Puts a loaded cloud in place of the current work and redraws it when the point limit or the
 * classes change. An install samples and uploads the drawn subset, replaces the work, derives the
 * axes, box and camera, resets the range tools and class rows, and then moves the cloud into the
 * work, after the steps that read it by reference. Later redraws reuse the stored subset while the
 * cloud size and the capped limit stay the same. The view's box is relative to the cloud's origin,
 * while the range limits keep the cloud's own heights.
 */
#include "commands/cloud_install.h"

#include <cmath>

#include "commands/class_settings_file.h"
#include "commands/open_events.h"
#include "shell/settings.h"
#include "state/app_lists.h"
#include "state/app_state.h"
#include "view/view_navigation.h"
#include "zelphar/decimate.h"
#include "zelphar/las_io.h"
#include "zelphar/text_format.h"
#include "zelphar/tiff_io.h"
#include "zelphar/utf8.h"

namespace zelphar {
namespace {

// Stands for drawing every point; callers still take the minimum with kMaxDisplayPoints before
// sampling.
constexpr uint64_t kNoDisplayLimit = UINT64_MAX;

// The view and tool state that belonged to the previous cloud.
void discard_previous_view(AppState& app) {
  app.view.selected_point.reset();
  app.view.hovered_point.reset();
  app.view.fit_pending = true;
  app.tabs.of<MeasureTab>().picks.clear();
  app.overlays.drawing.drawn_line.clear();
  app.messages.operation_message.clear();
  app.messages.status_text.clear();
  app.messages.tool_message.clear();
  close_dialog<PendingConfirm>(app.dialog);
  app.jobs.drawing_import.reset();
}

// Must run before frame_camera, which carries survey_axes over into the new camera. Text and TIFF
// sources get X as east whatever was chosen.
void set_axis_order(AppState& app, const std::string& path) {
  app.view.source_without_axes = is_text_points_extension(path) || is_tiff_path(utf8_path(path));
  if (app.view.source_without_axes) {
    app.view.x_is_east = true;
    app.view.camera.survey_axes = 0;
    return;
  }
  // The choice is taken and cleared together, so it holds for one install and the next file falls
  // back to the test of its own path.
  AxisChoice choice = app.session.axis_choice;
  app.session.axis_choice = AxisChoice::NotChosen;
  if (choice == AxisChoice::NotChosen)
    choice = is_trend_point_las(utf8_path(path)) ? AxisChoice::SurveyOrder : AxisChoice::XEast;
  app.view.x_is_east = choice == AxisChoice::XEast;
  app.view.camera.survey_axes = app.view.x_is_east ? 0 : 1;
}

// Starts from a fresh camera so nothing of the old view remains except the axis order. With a box
// that is not finite the fit is skipped and the fixed target, angles and distance stand.
void frame_camera(AppState& app) {
  const uint8_t survey = app.view.camera.survey_axes;
  app.view.camera = Camera{};
  app.view.camera.target = {0, 0, 0};
  app.view.camera.yaw = 45;
  app.view.camera.pitch = 35.264;
  app.view.camera.distance = 10;
  app.view.camera.ortho = 0;
  app.view.camera.survey_axes = survey;
  if (finite_box(app.view.cloud_box))
    fit_camera_to_box(app.view.camera, app.view.cloud_box.min, app.view.cloud_box.max, app.view.view_size[0],
                      app.view.view_size[1]);
}

// Only names and colours go back to the built-in ones; the rows' other fields and row 255 stay as
// they are. It has to come before the settings file is applied, or it would overwrite the names
// read from it.
void reset_class_table(AppState& app) {
  const ClassTable defaults = default_class_table();
  for (size_t i = 0; i < app.work.class_table.size() && i < defaults.size() && i < 255; ++i) {
    app.work.class_table[i].name = defaults[i].name;
    app.work.class_table[i].colour = defaults[i].colour;
  }
}

CloudInfo summary_of(const PointCloud& cloud, const std::string& path, size_t shown, float seconds) {
  CloudInfo info;
  info.file_name = file_name_of(path);
  info.las_version =
      format_text("{}.{}", unsigned{cloud.las_version.major}, unsigned{cloud.las_version.minor});
  // The total is the source's point count, which can differ from the number of points held or
  // drawn.
  info.point_total = cloud.source_point_count;
  info.points_shown = shown;
  const double dx = cloud.bounds_max.x - cloud.bounds_min.x, dy = cloud.bounds_max.y - cloud.bounds_min.y;
  info.extent_x = dx;
  info.extent_y = dy;
  info.height_range = cloud.bounds_max.z - cloud.bounds_min.z;
  info.load_seconds = seconds;
  info.point_format = cloud.point_format;
  return info;
}

// The range tools start over on the new cloud's heights; a clip self-test draws its shape.
void reset_clip_tab(ClipTab& clip, const PointCloud& cloud, const CloudBox& box,
                    const std::optional<std::string>& clip_test) {
  // Two height frames meet here: the plane height is relative to the origin, the range limits are
  // not. With an origin height of 100 and bounds of 90 to 120, the box runs from -10 to 20, the
  // plane sits at 5 and the range is 90 to 120.
  clip.range_reference = cloud.origin.z;
  clip.plane_height = (box.min.z + box.max.z) / 2;
  clip.clip_shape = ClipShape::None;
  clip.range_points.clear();
  clip.range_shape.reset();
  clip.range_upper_on = false;
  clip.range_keep_inside = true;
  clip.range_lower_on = false;
  if (clip_test) {
    if (*clip_test == "poly") {
      clip.range_shape = PolygonShape{{PlanPoint{-40, -30}, PlanPoint{40, -20}, PlanPoint{10, 40}}};
    } else if (*clip_test == "circle") {
      clip.range_shape = CircleShape{35, 0, 0};
    } else {
      clip.range_shape = RectangleShape{-30, -30, 30, 30};
    }
    // "outside" takes the rectangle from the last branch above and keeps the points beyond it.
    clip.range_keep_inside = *clip_test != "outside";
  }
  clip.range_lower = cloud.bounds_min.z;
  clip.range_upper = cloud.bounds_max.z;
}

// The drawn list to the renderer, a piece at a time; the points drawn.
uint64_t draw_points(std::span<const uint32_t> ids, const PointCloud& cloud,
                     std::span<const uint8_t> selection, const ViewUploads& view) {
  if (all_inside_cloud(ids, cloud)) {
    if (view.set_points) {
      // The callback holds references to this function's parameters, so set_points must finish
      // calling it before it returns. Each piece starts at `first` and is as long as `out`, so the
      // two together must stay within the list.
      view.set_points(ids.size(), [&](size_t first, std::span<PointVertex> out) {
        fill_point_vertices(ids.subspan(first, out.size()), cloud, selection, out);
      });
    }
    return ids.size();
  }
  const PointVertexList vertices = build_point_vertices(ids, cloud, selection);  // skips the ids outside
  if (view.set_point_list) view.set_point_list(vertices);
  return vertices.size();
}

// The default limit applies only to clouds of more than twice its size. With a default of 1000, a
// cloud of 2000 points is drawn whole and one of 2001 is cut to 1000.
uint64_t limit_in_force(const AppState& app, uint64_t points) {
  const uint64_t d = app.view.display_point_limit_default;
  return 2 * d < points ? d : kNoDisplayLimit;
}

}  // namespace

// While a saved limit exists, the limit now in force decides, because the install leaves that one
// unchanged. A subset prepared in advance is usable only if it was made for this same size.
uint64_t install_subset_size(const AppState& app, uint64_t points) {
  const uint64_t limit =
      app.view.saved_display_limit ? app.view.display_point_limit : limit_in_force(app, points);
  return std::min<uint64_t>(limit, kMaxDisplayPoints);
}

void refresh_point_display(AppState& app, const ViewUploads& view) {
  if (!app.work.cloud) return;
  app.view.clip_subset = {};  // a new main list drops the renderer's clipped one
  const uint64_t n = std::min<uint64_t>(app.view.display_point_limit, kMaxDisplayPoints);
  // Cloud size and capped limit form the key of the stored sample. The install stores the same
  // pair, so the first refresh after it does not sample again.
  const std::array<uint64_t, 2> of{app.work.cloud->size(), n};
  if (app.view.display_subset_of != of) {  // the sample depends on these alone
    app.view.display_subset = sample_indices(of[0], n);
    app.view.display_subset_of = of;
  }
  const uint64_t drawn = draw_points(app.view.display_subset, *app.work.cloud, app.work.selection_mask, view);
  if (app.work.cloud_info) app.work.cloud_info->points_shown = drawn;
}

// The subset normally stays the same here; the upload is repeated because the vertices are built
// from the cloud, classes included.
void show_counted_classes(AppState& app, const ViewUploads& view) {
  if (!app.work.cloud) return;
  app.work.class_counts = nonzero_class_counts(app.work.cloud->class_histogram);
  refresh_point_display(app, view);
}

void show_changed_classes(AppState& app, const ViewUploads& view) {
  if (!app.work.cloud) return;
  app.work.cloud->class_histogram = count_classes(app.work.cloud->classes);
  show_counted_classes(app, view);
}

void install_loaded_cloud(AppState& app, LoadedCloud loaded, uint32_t step, const ViewUploads& view) {
  PointCloud& cloud = *loaded.cloud;
  update_point_blocks(cloud.blocks, cloud.positions);  // a no-op after the load job
  const std::string& path = loaded.source_path;
  if (view.clear_underlays) view.clear_underlays();
  if (view.set_origin) view.set_origin(cloud.origin);

  const uint64_t n = cloud.size();
  // Computed before the limits below are changed, since it reads them.
  const uint64_t size = install_subset_size(app, n);
  ViewState& v = app.view;
  if (v.saved_display_limit) {
    v.saved_display_limit = limit_in_force(app, n);  // the clipping or filter page keeps every point drawn
  } else {
    v.display_point_limit = limit_in_force(app, n);
  }
  const std::shared_ptr<SubsetGuess> guess = std::move(v.subset_guess);
  // The prepared ids are read only after the acquiring load sees `done`, and taken only if both
  // the point count and the subset size match. Otherwise the guess is told to stop and the sample
  // is made here.
  if (guess && guess->done.load(std::memory_order_acquire) && guess->count == n && guess->size == size) {
    v.display_subset = std::move(guess->ids);
  } else {
    if (guess) guess->cancel.store(true, std::memory_order_relaxed);
    v.display_subset = sample_indices(n, size);
  }
  v.display_subset_of = {n, size};
  // The selection is passed empty because app.work still holds the previous cloud's mask at this
  // point.
  const uint64_t drawn = draw_points(v.display_subset, cloud, {}, view);
  v.clip_subset = {};

  app.work = fresh_work(std::move(app.work));
  discard_previous_view(app);
  set_axis_order(app, path);
  if (is_tiff_path(utf8_path(path)))
    if (const auto zone = tiff_plane_zone(utf8_path(path)))
      app.session.plane_zone = static_cast<uint8_t>(*zone);
  app.work.source_path = path;

  v.cloud_origin = {cloud.origin.x, cloud.origin.y};
  v.display_z_offset = cloud.origin.z;
  // Centred on the origin: with an origin of 1000 and bounds of 990 to 1020, the box runs from -10
  // to 20. The camera and the clip tab below both read it.
  v.cloud_box.min = {cloud.bounds_min.x - cloud.origin.x, cloud.bounds_min.y - cloud.origin.y,
                     cloud.bounds_min.z - cloud.origin.z};
  v.cloud_box.max = {cloud.bounds_max.x - cloud.origin.x, cloud.bounds_max.y - cloud.origin.y,
                     cloud.bounds_max.z - cloud.origin.z};
  frame_camera(app);
  v.view_locked = false;
  v.saved_view.reset();
  reset_clip_tab(app.tabs.of<ClipTab>(), cloud, v.cloud_box, app.selftest.plan.clip_test);

  // Counted before the settings are applied, which use the counts to decide which codes without
  // points join the extra classes.
  app.work.class_counts = nonzero_class_counts(cloud.class_histogram);
  reset_class_table(app);
  if (const auto settings = cloud_class_settings_path(path, app.session.class_settings_off))
    apply_class_settings(read_class_settings_file(*settings), app.work.class_table, app.work.class_counts,
                         app.work.extra_classes);
  reset_history(app.work.edits, n);

  app.work.cloud_info = summary_of(cloud, path, drawn, loaded.seconds);
  // `cloud` refers to the object moved from here, so the summary is taken first and nothing below
  // may read it.
  app.work.cloud = std::move(cloud);
  loaded.cloud.reset();

  // Steps 0 and 1 mean that no points were left out; from 2 on, the work is marked as thinned and
  // the message names the step.
  app.work.thinned_on_load = step >= 2;
  app.work.load_thin_step = step;
  ++app.selftest.hooks.installs;  // the self-tests that follow every install
  if (step >= 2 && !app.session.pending_work)
    app.messages.pending_message = format_text(
        "点群が大きくてメモリに入らないため、{}個に1個に間引いて読み込みました。\n\n"
        "・見るだけではなく、編集と作業保存（.tqk）はできます。\n"
        "・LAS/LAZへの保存、分類別の書き出し、インポートはできません（元の点群と点の番号が合わないため）。",
        step);
}

}  // namespace zelphar
