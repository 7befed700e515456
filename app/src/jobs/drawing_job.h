#pragma once
// The drawing-import job: reading a DXF drawing into layers.

#include "jobs/jobs.h"
#include "zelphar/drawing_io.h"

namespace zelphar {

using DrawingJobHandle = Receiver<Result<Drawing>>;

}  // namespace zelphar
