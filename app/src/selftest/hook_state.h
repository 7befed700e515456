#pragma once
// Where the self-test hooks of the update and the view stand: each one-shot hook's flag
// and what a hook that waits for a job's result remembers meanwhile.

#include <cstdint>
#include <optional>

namespace zelphar {

struct HookState {
  uint64_t installs = 0, installs_seen = 0;  // clouds installed, and those the hooks acted on
  bool filter_started = false;               // the filter test's tool or chain was started
  bool filter_running = false;               // its job was in the slot at the last look
  bool filter_chain = false;                 // what was started is an automatic chain
  std::optional<double> filter_start;
  bool save_waiting = false;    // the save test's job result is awaited
  bool export_waiting = false;  // the export test's job result is awaited
  bool overlay_started = false;
  bool work_save_started = false, work_save_waiting = false;
  bool work_open_started = false, work_open_done = false;
  bool analysis_done = false;
  bool kml_done = false;
  bool tin_tool_done = false;
  uint8_t import_step = 0;  // 0 idle, 1 import started, 2 merged
  bool import_save_waiting = false;
  bool selection_pending = true;          // the view's selection test has not run
  std::optional<double> shot_wait_start;  // the screenshot waits for an underlay or parcels
};

}  // namespace zelphar
