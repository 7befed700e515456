#pragma once
// Exporting one file per class: the running job's record and the application of its result.

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "jobs/jobs.h"

namespace zelphar {

using ExportedFiles = std::vector<std::pair<std::string, uint64_t>>;
struct ExportJobHandle {
  Receiver<Result<ExportedFiles>> receiver;
  JobProgress progress;
  std::shared_ptr<std::atomic<uint64_t>> file_index;
  uint64_t file_count = 0;
};

struct AppState;
struct UpdateServices;
struct FrameRequests;

// A finished export: the message window lists the files written, or says why it failed.
void poll_export_job(AppState& app, UpdateServices& services, FrameRequests& requests);

}  // namespace zelphar
