#pragma once
// The application: its state, the renderer of the 3-D view, and the frame's update.

#include <memory>
#include <string>
#include <vector>

#include "selftest/raw_input_hook.h"
#include "selftest/self_test_plan.h"
#include "shell/frame.h"
#include "shell/update_services.h"
#include "state/app_state.h"
#include "view/overlay_gpu.h"
#include "view/render.h"

namespace zelphar {

class App : public FrameApp {
 public:
  ~App() override;
  void update(FrameContext& frame) override;
  // The injected input of ZELPHAR_INJECT, at the start of the GUI's new frame.
  void inject_raw_input();

  AppState state;
  std::unique_ptr<Renderer> renderer;
  std::unique_ptr<OverlayGpu> overlay_gpu;  // made with the renderer
  bool renderer_warmed = false;
  UpdateServices services;
  InjectState inject;
  ImGuiContext* inject_gui = nullptr;  // the context the input hook is registered with
  unsigned inject_hook = 0;
};

// Builds the application's state from the command line and the self-test plan and starts
// opening the file it names, before the window and the GPU exist.
std::unique_ptr<App> app_prepare(const std::vector<std::string>& arguments, const SelfTestPlan& plan);
// Finishes the application once the window and the GPU exist; builds it first when
// nothing was prepared.
Result<std::unique_ptr<FrameApp>> app_new(CreationContext& context, const SelfTestPlan& plan,
                                          std::unique_ptr<App> prepared = nullptr);

}  // namespace zelphar
