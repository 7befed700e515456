#pragma once
// The GUI-free steps of building the application state, before the window exists.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "selftest/self_test_plan.h"
#include "shell/temp_area.h"

namespace zelphar {

struct AppState;

struct AppStartInputs {
  std::vector<std::string> arguments;  // argv, the program name first
  std::string gpu_adapter;
  bool cpu_adapter = false;  // a software rasteriser such as llvmpipe
  uint32_t pid = 0;
  std::optional<std::string> temp_area;   // as init_temp_area chose it
  std::optional<std::string> local_data;  // local_data_dir
  std::optional<std::string> process_folder;
  ProcessProbe process_may_run;
  SelfTestPlan plan;
};

// In their order: settings files, the temporary area's stale folders, the class table,
// display limit, the self-test plan and the file given on the command line.
void fill_app_state(AppState& app, const AppStartInputs& in);

// The OpenGL renderer and whether it rasterises on the processor, which sets the display
// limit.
void set_adapter(AppState& app, const std::string& gpu_adapter, bool cpu_adapter);

}  // namespace zelphar
