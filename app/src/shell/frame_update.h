#pragma once
// The GUI-free steps of the per-frame update, in their order: axis order, the pending
// open path, the frame rate, the frame-start self-tests, the pending question, open
// requests, dropped files, the jobs' results, the display limit, the saved camera and
// the page switches. The panels, the 3-D view and the dialogs follow in the App.

#include <cstdint>

#include "shell/update_services.h"

namespace zelphar {

struct AppState;

inline constexpr double kFpsSeconds = 5.0;
inline constexpr uint32_t kShotIdleFrames = 8;

void update_before_panels(AppState& app, const FrameInput& input, UpdateServices& services,
                          FrameRequests& requests);

// After the panels: the clipped subset of the drawn range, on the frame's clock.
void update_clipped_subset(AppState& app, const FrameInput& input, UpdateServices& services,
                           FrameRequests& requests);

// Single steps, for the tests and the App.
// The file named on the command line; the App opens it as soon as it exists, so a load
// runs while the fonts and the GPU programs are still being built.
void open_pending_path(AppState& app, UpdateServices& services);
void take_open_request(AppState& app, UpdateServices& services);
void apply_display_limit_for_page(AppState& app, const ViewUploads& view);
void apply_page_switches(AppState& app);

}  // namespace zelphar
