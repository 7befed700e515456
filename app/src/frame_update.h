#pragma once
// The GUI-free steps of the per-frame update, in their order: axis order, the pending
// open path, the frame rate, the frame-start self-tests, the pending question, open
// requests, dropped files, the jobs' results, the display limit, the saved camera and
// the page switches. The panels, the 3-D view and the dialogs follow in the App.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app_state.h"
#include "cloud_install.h"
#include "open_events.h"

namespace zelphar {

inline constexpr uint32_t kJobPollMs = 100;
inline constexpr double kFpsSeconds = 5.0;
inline constexpr uint32_t kShotIdleFrames = 8;

// What this frame brought in.
struct FrameInput {
  float dt = 0;            // seconds since the last frame, as the GUI reports it
  double now = 0;          // seconds on a monotonic clock
  int escape_presses = 0;  // Escape without modifiers, already taken out of the GUI's input
  std::vector<std::string> dropped_files;
};

// What this frame asks of the window.
struct FrameRequests {
  bool repaint = false;
  std::optional<uint32_t> repaint_after_ms;
  bool close = false;
  bool screenshot = false;  // capture the window into the shot path, then close
  void repaint_after(uint32_t ms) {
    if (!repaint_after_ms || ms < *repaint_after_ms) repaint_after_ms = ms;
  }
};

struct UpdateServices {
  OpenServices open;
  ViewUploads view;
  std::function<std::optional<std::string>()> pop_open_request;
  std::function<uint64_t()> shown_points;         // the renderer's main chunk points
  std::function<void(const std::string&)> print;  // self-test lines: standard output
  std::function<void(const std::string&)> log;    // diagnostics: standard error
  std::function<bool(const char*)> env_set;       // self-test variables read per frame
};

void update_before_panels(AppState& app, const FrameInput& input, UpdateServices& services,
                          FrameRequests& requests);

// Single steps, for the tests and the App.
// The file named on the command line; the App opens it as soon as it exists, so a load
// runs while the fonts and the GPU programs are still being built.
void open_pending_path(AppState& app, UpdateServices& services);
void take_open_request(AppState& app, UpdateServices& services);
// Starts choosing the display subset of a running load whose point count is known, for
// the display limit in force (again when the limit changed meanwhile).
void start_subset_guess_for_load(AppState& app);
void apply_load_result(AppState& app, UpdateServices& services, FrameRequests& requests);
void apply_save_result(AppState& app);
void apply_export_result(AppState& app);
void apply_display_limit_for_page(AppState& app, const ViewUploads& view);
void apply_page_switches(AppState& app);

// Whether closing the window must ask first: a cloud is loaded, the close was not yet
// confirmed and no self-test variable is set (a user's own ZELPHAR_ setting still asks).
bool close_needs_question(const AppState& app, char** environment);

}  // namespace zelphar
