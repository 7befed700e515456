#include "frame_update.h"

#include <sys/stat.h>

#include <cmath>
#include <cstdlib>

#include "messages.h"
#include "startup.h"
#include "zelphar/text_format.h"

namespace zelphar {
namespace {

constexpr uint64_t kNoDisplayLimit = UINT64_MAX;
constexpr double kFpsYawStep = 0.8;

bool env_set(const UpdateServices& s, const char* name) {
  return s.env_set ? s.env_set(name) : std::getenv(name) != nullptr;
}

void print_line(const UpdateServices& s, const std::string& line) {
  if (s.print) s.print(line);
}

void step_axis_order(AppState& app) {
  app.view_camera.survey_axes = (!app.source_without_axes && !app.x_is_east) ? 1 : 0;
}

void step_frame_rate(AppState& app, float dt) {
  if (std::isfinite(dt) && dt > 0) app.fps_estimate = 0.9f * app.fps_estimate + 0.1f * (1.0f / dt);
}

void step_fps_benchmark(AppState& app, const FrameInput& input, UpdateServices& s, FrameRequests& r) {
  if (!app.fps_test || app.jobs.load_slot || !(app.cloud_info || app.notice_text)) return;
  if (!app.fps_start) app.fps_start = input.now;
  ++app.fps_frames;
  Camera& cam = app.view_camera;
  cam.yaw = std::fmod(cam.yaw + kFpsYawStep, 360.0);
  if (cam.yaw < 0) cam.yaw += 360.0;
  cam.pitch = std::clamp(cam.pitch, -kPitchLimit, kPitchLimit);
  r.repaint = true;
  const double seconds = input.now - *app.fps_start;
  if (seconds >= kFpsSeconds) {
    const uint64_t shown = s.shown_points ? s.shown_points() : 0;
    print_line(s, "fps: " + fixed(static_cast<double>(app.fps_frames) / seconds, 1) + "（表示点数 " +
                      std::to_string(shown) + "）\n");
    r.close = true;
  }
}

void step_screenshot(AppState& app, UpdateServices& s, FrameRequests& r) {
  if (!app.shot_request) return;
  bool ready = true;
  if (env_set(s, "ZELPHAR_OVERLAY") && app.underlays.empty()) {
    ready = false;
  } else if (env_set(s, "ZELPHAR_BORVANE")) {
    ready = app.parcel_test_done;
  }
  const bool idle = !app.jobs.load_slot && !app.jobs.filter_slot && !app.jobs.work_file_slot &&
                    !app.deferred_filter_start && !app.pending_work;
  if (idle && ready) ++app.idle_frames;
  if (app.idle_frames == kShotIdleFrames && !env_set(s, "ZELPHAR_TINBENCH")) r.screenshot = true;
  r.repaint = true;
}

void step_pending_question(AppState& app, const FrameInput& input) {
  if (app.pending_confirm.kind != -1 && input.escape_presses > 0) app.pending_confirm = PendingConfirm{};
}

bool is_regular_file(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

void step_dropped_files(AppState& app, const FrameInput& input, UpdateServices& s) {
  if (!input.dropped_files.empty()) open_file(app, input.dropped_files.front(), s.open);
}

void restore_saved_camera(AppState& app, uint8_t clip_shape_before) {
  if (clip_shape_before != 0 || !app.saved_view) return;
  app.view_camera = *app.saved_view;
  app.saved_view.reset();
}

}  // namespace

void open_pending_path(AppState& app, UpdateServices& s) {
  if (!app.pending_open_path) return;
  const std::string path = std::move(*app.pending_open_path);
  app.pending_open_path.reset();
  open_file(app, path, s.open);
}

void take_open_request(AppState& app, UpdateServices& s) {
  if (app.jobs.busy() || !s.pop_open_request) return;
  const std::optional<std::string> path = s.pop_open_request();
  if (!path || !is_regular_file(*path)) return;  // vanished, a folder: dropped silently
  open_file(app, *path, s.open);
}

void start_subset_guess_for_load(AppState& app) {
  if (!app.jobs.load_slot || app.jobs.load_slot->expected_points == 0) return;
  const uint64_t count = app.jobs.load_slot->expected_points;
  const uint64_t size = install_subset_size(app, count);
  if (app.subset_guess && app.subset_guess->count == count && app.subset_guess->size == size) return;
  app.subset_guess = start_subset_guess(count, size);
}

void apply_load_result(AppState& app, UpdateServices& s, FrameRequests& r) {
  if (!app.jobs.load_slot) return;
  LoadMessage message = error(std::string());
  if (app.jobs.load_slot->receiver.try_receive(message) != Poll::Message) {
    r.repaint_after(kJobPollMs);
    return;
  }
  app.jobs.load_slot.reset();
  const uint32_t step = app.pending_load_step;
  app.pending_load_step = 1;
  if (!message) {
    app.import_pending = false;
    app.axis_choice = 2;
    app.notice_text = message.err().text;
    if (s.log) s.log("読み込めませんでした: " + message.err().text);
    return;
  }
  app.notice_text.reset();
  if (app.import_pending) {
    // Adding points to the open cloud comes with the import command and its dialog;
    // nothing in this version starts an import.
    app.import_pending = false;
    return;
  }
  install_loaded_cloud(app, std::move(message.value()), step, s.view);
}

void apply_save_result(AppState& app) {
  if (!app.jobs.save_slot) return;
  Result<uint64_t> message = error(std::string());
  if (app.jobs.save_slot->receiver.try_receive(message) != Poll::Message) return;
  const std::string destination = app.jobs.save_slot->destination;
  app.jobs.save_slot.reset();
  if (message) {
    app.saved_edit_generation = app.class_history.generation;
    app.saved_imported_sets = app.imported_sets.size();
    show_message(app, format_text("保存しました（{} 点）: {}", *message, destination));
  } else {
    show_message(app, message.err().text);
  }
}

void apply_export_result(AppState& app) {
  if (!app.jobs.export_slot) return;
  Result<ExportedFiles> message = error(std::string());
  if (app.jobs.export_slot->receiver.try_receive(message) != Poll::Message) return;
  app.jobs.export_slot.reset();
  if (!message) {
    app.pending_message = message.err().text;
    return;
  }
  std::string text =
      format_text("{} 個のファイルに書き出しました（分類ごとに別のファイルです）。\n", message->size());
  for (const auto& [file, points] : *message) text += format_text("{} 点: {}\n", points, file);
  app.pending_message = std::move(text);
}

void apply_display_limit_for_page(AppState& app, const ViewUploads& view) {
  const bool lifting_page = app.tool_tab == 2 || app.tool_tab == 3;
  if (lifting_page) {
    if (!app.saved_display_limit && app.cloud && !app.jobs.load_slot &&
        app.display_point_limit != kNoDisplayLimit) {
      app.saved_display_limit = app.display_point_limit;
      app.display_point_limit = kNoDisplayLimit;
      refresh_point_display(app, view);
      app.selected_point.reset();
      app.hovered_point.reset();
      app.measure_picks.clear();
    }
    return;
  }
  if (!app.saved_display_limit) return;
  app.display_point_limit = *app.saved_display_limit;
  app.saved_display_limit.reset();
  if (app.cloud) {
    refresh_point_display(app, view);
    app.selected_point.reset();
    app.hovered_point.reset();
  }
}

void apply_page_switches(AppState& app) {
  // The windows and tool modes of the later pages switch themselves off here as they
  // arrive; of them the range tools exist now.
  const uint8_t tab = app.tool_tab;
  if (tab != 4) app.measure_picks.clear();
  if (tab != 2 && tab != 3 && tab != 5 && tab != 6) app.select_shape = 0;
  if (tab != 2 && tab != 3 && tab != 5) {
    app.clip_shape = 0;
    app.range_points.clear();
  }
}

void update_before_panels(AppState& app, const FrameInput& input, UpdateServices& s, FrameRequests& r) {
  step_axis_order(app);
  open_pending_path(app, s);
  step_frame_rate(app, input.dt);
  step_fps_benchmark(app, input, s, r);
  step_screenshot(app, s, r);
  step_pending_question(app, input);
  take_open_request(app, s);
  step_dropped_files(app, input, s);
  // The filter job's result and its chains arrive with the filters.
  apply_export_result(app);
  apply_save_result(app);
  start_subset_guess_for_load(app);
  apply_load_result(app, s, r);
  apply_display_limit_for_page(app, s.view);
  restore_saved_camera(app, app.clip_shape);
  apply_page_switches(app);
}

bool close_needs_question(const AppState& app, char** environment) {
  return !app.close_confirmed && app.cloud && !environment_has_self_test(environment);
}

}  // namespace zelphar
