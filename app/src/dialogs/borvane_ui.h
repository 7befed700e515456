#pragma once
// The Borvane連携 window, shown while its open flag is set: the extraction result that
// waits for it, the body, then what the body asked for.

namespace zelphar {

struct AppState;
struct UpdateServices;
struct FrameRequests;

void show_borvane_window(AppState& app, UpdateServices& services, FrameRequests& requests);

}  // namespace zelphar
