#pragma once
// The application state, by concern: the work the file saves, the view, the tool pages,
// the open dialog, the jobs, the texts shown to the user, the session's files and the
// self-test run. GUI-free; the App adds the renderer and the frame's update.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "jobs/job_slots.h"
#include "jobs/load_job.h"
#include "selftest/hook_state.h"
#include "selftest/self_test_plan.h"
#include "shell/temp_area.h"
#include "state/open_dialog.h"
#include "state/overlay_state.h"
#include "state/tool_tabs.h"
#include "state/view_state.h"
#include "state/work_state.h"
#include "zelphar/tpk_format.h"

namespace zelphar {

inline constexpr const char* kNoGpuText =
    "描画の準備（GPU）ができませんでした。このパソコンの画面の設定を確認してください";

// What the user is told: the status line, the notice bar's tool message, the message
// window and the load-failure window.
struct MessageState {
  std::string status_text, tool_message, operation_message;
  std::string analysis_message;  // shown in the TIN and density windows
  std::optional<std::string> notice_text, pending_message, tin_popup_text;
};

// The run's files, folders and the steps of an open in progress.
struct SessionState {
  std::optional<std::string> pending_open_path;
  std::optional<std::string> last_folder;
  std::optional<std::string> drawing_folder;
  std::vector<TempFileRecord> temp_files;
  std::optional<std::string> temp_area;
  std::optional<std::string> process_folder;
  uint8_t plane_zone = 0;
  bool class_settings_off = false;
  uint32_t pending_load_step = 1;
  AxisChoice axis_choice = AxisChoice::NotChosen;
  bool import_pending = false;
  bool confirm_bypass = false;  // set while 保存しないで開く opens
  bool close_confirmed = false;
  TextLoadRequest text_format;  // of the text cloud being loaded
  std::optional<PendingRestore> pending_work;
};

// The self-test run: its plan, read once at start, and its counters.
struct SelfTestState {
  SelfTestPlan plan;
  uint32_t idle_frames = 0;
  bool save_test_done = false;
  std::optional<double> fps_start;  // seconds, the frame clock
  uint64_t fps_frames = 0;
  bool deferred_filter_start = false;  // the filter self-test's start, with the filters
  bool parcel_test_done = false;       // the parcel self-test, with the parcels
  std::optional<double> parcel_wait_start, parcel_idle_since;  // the parcel self-test's wait for a cloud
  HookState hooks;
};

struct AppState {
  AppState() = default;
  AppState(const AppState&) = delete;
  AppState& operator=(const AppState&) = delete;
  // Stops the jobs, then deletes the recorded temporary files that are unchanged and this
  // process's folder.
  ~AppState();

  WorkState work;
  ViewState view;
  ToolTabs tabs;
  std::optional<OpenDialog> dialog;
  JobSlots jobs;
  MessageState messages;
  OverlayState overlays;
  SessionState session;
  SelfTestState selftest;
};

// No load, filter, save, export or work-file job runs.
bool all_jobs_idle(const AppState& app);
// Idle and a cloud is open.
bool can_run(const AppState& app);

}  // namespace zelphar
