#pragma once
// The drawing-import job: reading a DXF or DWG drawing into layers off the UI thread.

#include <optional>
#include <string>

#include "jobs/jobs.h"
#include "zelphar/drawing_io.h"

namespace zelphar {

using DrawingJobHandle = Receiver<Result<Drawing>>;

struct AppState;
struct UpdateServices;
struct FrameRequests;

inline constexpr const char* kDrawingInternalFailureText = "図面の読み込みで内部エラーが起きました";

// Starts reading `path`; false (with the message shown) when no thread could start.
bool start_drawing_job(AppState& app, UpdateServices& services, const std::string& path);
// Installs the finished drawing as new layers; a job that ended without a result says so.
void poll_drawing_job(AppState& app, UpdateServices& services, FrameRequests& requests);

}  // namespace zelphar
