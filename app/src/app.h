#pragma once
// The application: its state, the renderer of the 3-D view, and the frame's update.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app_state.h"
#include "frame.h"
#include "frame_update.h"
#include "render.h"

namespace zelphar {

class App : public FrameApp, public AppState {
 public:
  void update(FrameContext& frame) override;

  std::unique_ptr<Renderer> renderer;
  bool renderer_warmed = false;
  UpdateServices services;
  // The save commands of the closing and open-another questions; their buttons stay
  // disabled until the saving commands fill these in.
  std::function<void(App&)> save_work_file, save_points_as;
};

// Builds the application's state from the command line and starts opening the file it
// names, before the window and the GPU exist.
std::unique_ptr<App> app_prepare(const std::vector<std::string>& arguments);
// Finishes the application once the window and the GPU exist; builds it first when
// nothing was prepared.
Result<std::unique_ptr<FrameApp>> app_new(CreationContext& context, std::unique_ptr<App> prepared = nullptr);

// The parts of one frame after the GUI-free steps, in their order.
void draw_top_panel(App& app);
void draw_tool_panel(App& app);
void draw_status_bar(App& app);
void draw_notice_bar(App& app);
void draw_info_panel(App& app);
void draw_central_view(App& app);
void show_dialogs(App& app, FrameContext& frame);

// The free area for the central view after the panels took theirs.
struct ViewArea {
  float x = 0, y = 0, w = 0, h = 0;
};
ViewArea& view_area();

}  // namespace zelphar
