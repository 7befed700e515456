#pragma once
// The drawing-import job: reading a DXF drawing into layers.

#include <optional>
#include <string>

#include "jobs/jobs.h"
#include "zelphar/drawing_io.h"

namespace zelphar {

using DrawingJobHandle = Receiver<Result<Drawing>>;

inline constexpr const char* kDrawingInternalFailureText = "図面を読み込めませんでした";

struct AppState;

// Starts reading the drawing, replacing a reading in progress; false when no thread starts.
bool start_drawing_import_job(AppState& app, std::string path);
// The finished reading's drawing or error text, taken out of its slot; none while it runs.
std::optional<Result<Drawing>> take_drawing_result(AppState& app);

}  // namespace zelphar
