#pragma once
// The drawing-import job: reading a DXF or DWG drawing into layers off the UI thread, with
// the layers' display made beside the read for the frame the layers will most likely be
// shown in, so that the view only uploads them.

#include <optional>
#include <string>
#include <vector>

#include "jobs/jobs.h"
#include "overlays/layer_display.h"
#include "zelphar/drawing_io.h"

namespace zelphar {

struct ReadDrawing {
  Drawing drawing;
  std::vector<LayerDisplay> displays;  // one per layer of `drawing`
};

using DrawingJobHandle = Receiver<Result<ReadDrawing>>;

struct AppState;
struct UpdateServices;
struct FrameRequests;

inline constexpr const char* kDrawingInternalFailureText = "図面の読み込みで内部エラーが起きました";

// Starts reading `path`; false (with the message shown) when no thread could start.
bool start_drawing_job(AppState& app, UpdateServices& services, const std::string& path);
// Installs the finished drawing as new layers; a job that ended without a result says so.
void poll_drawing_job(AppState& app, UpdateServices& services, FrameRequests& requests);

}  // namespace zelphar
