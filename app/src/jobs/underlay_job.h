#pragma once
// The underlay job: reading a georeferenced colour image off the UI thread, then adding
// it to the work and the GPU and draping it over the ground.

#include <string>

#include "jobs/jobs.h"
#include "overlays/underlays.h"
#include "zelphar/overlay_records.h"

namespace zelphar {

struct UnderlayJobHandle {
  Receiver<Result<LoadedUnderlay>> receiver;
  std::string name;
};

inline constexpr int kUnderlayDrapeCells = 256;
inline constexpr const char* kUnderlayInternalFailureText = "読み込み中に内部エラーが起きました";

struct AppState;
struct ViewUploads;
struct UpdateServices;
struct FrameRequests;

// Opening a colour TIFF: the load starts unless one runs; without a cloud the notice says why.
void start_underlay_load_job(AppState& app, RepaintFn repaint, const std::string& path);
// The read image goes to the GPU and the work's list (refused, with the notice, when it is
// too large), then is draped.
void poll_underlay_job(AppState& app, UpdateServices& services, FrameRequests& requests);

// Drapes underlay `index` over the ground of the open cloud (its corners exchanged first
// when the image's east/north flag is set); true when ground heights were found under it.
// Without them the image is laid flat.
bool rebuild_underlay_drape(AppState& app, const ViewUploads& view, size_t index);

}  // namespace zelphar
