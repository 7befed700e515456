#pragma once
// The process-wide queue of paths that the desktop asks the running program to open.
// Producers may run on any thread; the per-frame update takes one path per frame.

#include <optional>
#include <string>

#include "jobs/jobs.h"

namespace zelphar {

// Stores the repaint hook the first time; later calls change nothing.
void set_open_queue_context(RepaintFn repaint);
void push_open_request(std::string path);
std::optional<std::string> pop_open_request();

}  // namespace zelphar
