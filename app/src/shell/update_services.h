#pragma once
// What one frame brings in and asks for, and the services the GUI-free steps and the
// commands call out to; tests put their own in.

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "jobs/load_job.h"
#include "view/render_data.h"
#include "zelphar/overlay_records.h"

namespace zelphar {

struct AppState;

inline constexpr uint32_t kJobPollMs = 100;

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

// The renderer calls an install makes; tests record them.
struct ViewUploads {
  std::function<void(size_t count, const PointVertexFill& fill)> set_points;
  std::function<void(std::span<const PointVertex>)> set_point_list;  // a drawn list already built
  std::function<void(const Vec3d&)> set_origin;
  std::function<void()> clear_underlays;
  std::function<void(const PointVertexList*)> set_clipped_points;  // null: the main list again
  // Underlay i draped on `heights` ((cells + 1)² of them), or laid flat when there are none.
  std::function<void(size_t, uint32_t cells, std::span<const float> heights)> set_underlay_mesh;
  // A new underlay's pixels (RGBA rows from the top) to the GPU; false when refused.
  std::function<bool(const UnderlayImage&, std::span<const uint8_t> rgba)> add_underlay;
  std::function<void(size_t)> remove_underlay;
};

// What opening needs from outside: the loaders, the repaint hook for the job threads and
// the commands of the work file, flight routes and underlays.
struct OpenServices {
  RepaintFn repaint;
  PointLoaders loaders = default_point_loaders();
  std::function<void(AppState&, const std::string&)> open_work_file;
  std::function<void(AppState&, const std::string&)> import_flight_route;
  std::function<void(AppState&, const std::string&)> start_underlay_load;
};

// A file chosen in the system's file dialog: a path, nothing (cancelled) or an error.
struct ChosenFile {
  std::optional<std::string> path;
  std::optional<std::string> error;
};

// A file dialog to show: to open or to save, its filters (a label and "*.ext" patterns)
// and, for saving, the proposed name.
struct FileRequest {
  bool save = false;
  std::string title;
  std::vector<std::pair<std::string, std::vector<std::string>>> filters;
  std::string default_name;
  std::string start_folder;  // empty: the system's choice
  bool folder_only = false;  // choose a folder, not a file
};

struct UpdateServices {
  OpenServices open;
  ViewUploads view;
  std::function<std::optional<std::string>()> pop_open_request;
  std::function<uint64_t()> shown_points;                     // the renderer's main chunk points
  std::function<void(const std::string&)> print;              // self-test lines: standard output
  std::function<void(const std::string&)> log;                // diagnostics: standard error
  std::function<ChosenFile()> choose_point_file;              // 開く…'s file dialog
  std::function<ChosenFile()> choose_temp_folder;             // 変更…'s folder dialog
  std::function<ChosenFile(const FileRequest&)> choose_file;  // the other file dialogs
  // The save commands of the closing and open-another questions; their buttons stay
  // disabled until the saving commands fill these in.
  std::function<void(AppState&)> save_work_file, save_points_as;
  // The theme switch: the GUI's style, and the theme file (false: not written).
  std::function<void(bool dark)> apply_theme;
  std::function<bool(bool dark)> save_theme;
};

}  // namespace zelphar
