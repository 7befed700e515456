/*
 * Advances the application state once per frame, before the panels are drawn, and afterwards
 * refreshes the points inside the drawn range. The steps share AppState and leave their wishes for
 * the frame loop, such as repaint, close or screenshot, in FrameRequests. Files arrive by three
 * ways, the pending path, the open queue and a drop, and all end in open_file. Later steps rely on
 * earlier ones: job results are taken in before the display limit is judged, and the page switches
 * come last.
 */
#include "shell/frame_update.h"

#include <chrono>
#include <cmath>
#include <filesystem>

#include "commands/cloud_install.h"
#include "commands/open_events.h"
#include "selftest/update_hooks.h"
#include "state/app_lists.h"
#include "state/app_state.h"
#include "state/range_region.h"
#include "zelphar/text_format.h"
#include "zelphar/utf8.h"

namespace zelphar {
namespace {

constexpr uint64_t kNoDisplayLimit = UINT64_MAX;
constexpr double kFpsYawStep = 0.8;

void print_line(const UpdateServices& s, const std::string& line) {
  if (s.print) s.print(line);
}

// Set to 1 only when the source has axes and x does not point east.
void step_axis_order(AppState& app) {
  const ViewState& v = app.view;
  app.view.camera.survey_axes = (!v.source_without_axes && !v.x_is_east) ? 1 : 0;
}

// Smooths the rate by a tenth per frame: an estimate of 60 and a frame of 0.05 s give 0.9 * 60 +
// 0.1 * 20 = 56. A zero or non-finite time is skipped, since it would spoil the running value for
// later frames.
void step_frame_rate(AppState& app, float dt) {
  if (std::isfinite(dt) && dt > 0) app.view.fps_estimate = 0.9f * app.view.fps_estimate + 0.1f * (1.0f / dt);
}

// Timing starts once no load is running and a cloud or a notice is there, so loading does not
// count. Each call then turns the camera and asks for a repaint, which keeps frames coming. After
// kFpsSeconds the average is printed and the window closes: 300 frames in 5 s print 60.0.
void step_fps_benchmark(AppState& app, const FrameInput& input, UpdateServices& s, FrameRequests& r) {
  SelfTestState& t = app.selftest;
  if (!t.plan.fps || app.jobs.load || !(app.work.cloud_info || app.messages.notice_text)) return;
  if (!t.fps_start) t.fps_start = input.now;
  ++t.fps_frames;
  Camera& cam = app.view.camera;
  cam.yaw = std::fmod(cam.yaw + kFpsYawStep, 360.0);
  // fmod keeps the sign of its input, so a negative yaw is lifted back into 0 to 360.
  if (cam.yaw < 0) cam.yaw += 360.0;
  cam.pitch = std::clamp(cam.pitch, -kPitchLimit, kPitchLimit);
  r.repaint = true;
  const double seconds = input.now - *t.fps_start;
  if (seconds >= kFpsSeconds) {
    const uint64_t shown = s.shown_points ? s.shown_points() : 0;
    print_line(s, "fps: " + fixed(static_cast<double>(t.fps_frames) / seconds, 1) + "（表示点数 " +
                      std::to_string(shown) + "）\n");
    r.close = true;
  }
}

// Counts frames in which no job runs and the planned overlay or parcel test is complete, and asks
// for the shot when the count reaches kShotIdleFrames. A busy frame pauses the count without
// resetting it. The constant repaint is needed because an idle loop would otherwise stop drawing
// and the count would stand still.
void step_screenshot(AppState& app, FrameRequests& r) {
  SelfTestState& t = app.selftest;
  if (!t.plan.shot) return;
  bool ready = true;
  if (t.plan.overlay && app.work.underlays.empty()) {
    ready = false;
  } else if (t.plan.borvane) {
    ready = t.parcel_test_done;
  }
  const bool idle = !app.jobs.load && !app.jobs.filter && !app.jobs.work_file && !t.deferred_filter_start &&
                    !app.session.pending_work;
  if (idle && ready) ++t.idle_frames;
  if (t.idle_frames == kShotIdleFrames && !t.plan.tin_bench) r.screenshot = true;
  r.repaint = true;
}

void step_pending_question(AppState& app, const FrameInput& input) {
  if (input.escape_presses > 0) close_dialog<PendingConfirm>(app.dialog);
}

// The error_code form reports a missing or unreadable path as false instead of throwing.
bool is_regular_file(const std::string& path) {
  std::error_code ec;
  return std::filesystem::is_regular_file(utf8_path(path), ec);  // links followed
}

// Of several files dropped together only the first is opened.
void step_dropped_files(AppState& app, const FrameInput& input, UpdateServices& s) {
  if (!input.dropped_files.empty()) open_file(app, input.dropped_files.front(), s.open);
}

// Puts back the camera saved earlier, once no clip shape is active, and forgets it so that this
// happens once.
void restore_saved_camera(AppState& app) {
  if (app.tabs.of<ClipTab>().clip_shape != ClipShape::None || !app.view.saved_view) return;
  app.view.camera = *app.view.saved_view;
  app.view.saved_view.reset();
}

void forget_picks(AppState& app) {
  app.view.selected_point.reset();
  app.view.hovered_point.reset();
}

}  // namespace

// The path is taken out before opening, so a second call finds nothing and the file is not opened
// twice.
void open_pending_path(AppState& app, UpdateServices& s) {
  std::optional<std::string>& pending = app.session.pending_open_path;
  if (!pending) return;
  const std::string path = std::move(*pending);
  pending.reset();
  open_file(app, path, s.open);
}

// While a job runs the request stays in its queue, and a later frame takes it.
void take_open_request(AppState& app, UpdateServices& s) {
  if (app.jobs.busy() || !s.pop_open_request) return;
  const std::optional<std::string> path = s.pop_open_request();
  if (!path || !is_regular_file(*path)) return;  // vanished, a folder: dropped silently
  open_file(app, *path, s.open);
}

// The clip and filter pages work with all points shown, so the limit is lifted on entry and put
// back on leaving. saved_display_limit also marks that the lift is in force, so the refresh runs
// once per change and not on each frame. A limit that is already unlimited is not saved, and
// nothing is restored later.
void apply_display_limit_for_page(AppState& app, const ViewUploads& uploads) {
  ViewState& v = app.view;
  const ToolTab tab = app.tabs.current;
  if (tab == ToolTab::Clip || tab == ToolTab::Filter) {
    if (!v.saved_display_limit && app.work.cloud && !app.jobs.load &&
        v.display_point_limit != kNoDisplayLimit) {
      v.saved_display_limit = v.display_point_limit;
      v.display_point_limit = kNoDisplayLimit;
      refresh_point_display(app, uploads);
      forget_picks(app);
      app.tabs.of<MeasureTab>().picks.clear();
    }
    return;
  }
  if (!v.saved_display_limit) return;
  v.display_point_limit = *v.saved_display_limit;
  v.saved_display_limit.reset();
  // Without a cloud only the number is restored, as there are no points to refresh.
  if (app.work.cloud) {
    refresh_point_display(app, uploads);
    forget_picks(app);
  }
}

void apply_page_switches(AppState& app) {
  // The windows and tool modes of the later pages switch themselves off here as they
  // arrive; of them the range tools exist now.
  const ToolTab tab = app.tabs.current;
  const auto on = [tab](std::initializer_list<ToolTab> pages) {
    for (ToolTab p : pages)
      if (p == tab) return true;
    return false;
  };
  if (tab != ToolTab::Measure) app.tabs.of<MeasureTab>().picks.clear();
  if (tab != ToolTab::Filter) app.tabs.of<FilterTab>().invalid_window_open = false;
  if (tab != ToolTab::Measure) app.tabs.of<MeasureTab>().measure_pick_mode = false;
  // The two lists differ by the Tin page: it keeps the selection shape but drops the clip shape
  // and its range points.
  if (!on({ToolTab::Clip, ToolTab::Filter, ToolTab::Density, ToolTab::Tin}))
    app.tabs.select_shape = SelectShape::None;
  if (!on({ToolTab::Clip, ToolTab::Filter, ToolTab::Density})) {
    ClipTab& clip = app.tabs.of<ClipTab>();
    clip.clip_shape = ClipShape::None;
    clip.range_points.clear();
  }
}

// Passes the range, the cloud and the time to refresh_clipped_subset, which keeps its state in
// clip_subset, then carries out the returned actions on the view.
void update_clipped_subset(AppState& app, const FrameInput& input, UpdateServices& s, FrameRequests& r) {
  ViewState& v = app.view;
  const std::optional<Region> range = range_region(app.tabs.of<ClipTab>());
  const PointCloud* cloud = app.work.cloud ? &*app.work.cloud : nullptr;
  const auto now = ClipClock::time_point(
      std::chrono::duration_cast<ClipClock::duration>(std::chrono::duration<double>(input.now)));
  const ClipFrame frame{
      range, cloud, app.jobs.load.has_value(), v.display_subset.size(), v.display_point_limit, now};
  const ClipActions act = refresh_clipped_subset(v.clip_subset, frame);
  // Clearing comes before uploading, so when both are asked for the new points are what remains.
  if (act.clear_subset && s.view.set_clipped_points) s.view.set_clipped_points(nullptr);
  if (act.upload_subset && cloud && v.clip_subset.applied && v.clip_subset.applied->indices) {
    const PointVertexList points =
        build_point_vertices(*v.clip_subset.applied->indices, *cloud, app.work.selection_mask);
    if (s.view.set_clipped_points) s.view.set_clipped_points(&points);
  }
  if (act.repaint_after) {
    // Rounded up so the repaint does not come before the time asked for: 12.3 ms becomes 13, and
    // the least delay is 1.
    const auto ms = std::chrono::ceil<std::chrono::milliseconds>(*act.repaint_after).count();
    r.repaint_after(static_cast<uint32_t>(std::max<int64_t>(ms, 1)));
  }
}

// poll_jobs and the hooks run before the display limit, which tests the load and the cloud they
// may have changed. The saved camera is handled before the page switches, so a clip shape cleared
// by a switch is noticed there on the next call.
void update_before_panels(AppState& app, const FrameInput& input, UpdateServices& s, FrameRequests& r) {
  step_axis_order(app);
  open_pending_path(app, s);
  step_frame_rate(app, input.dt);
  step_fps_benchmark(app, input, s, r);
  step_screenshot(app, r);
  step_pending_question(app, input);
  take_open_request(app, s);
  step_dropped_files(app, input, s);
  poll_jobs(app, s, r);
  run_update_hooks(app, input, s, r);
  apply_display_limit_for_page(app, s.view);
  restore_saved_camera(app);
  apply_page_switches(app);
}

}  // namespace zelphar
