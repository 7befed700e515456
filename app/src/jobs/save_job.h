#pragma once
// Saving the points as LAS/LAZ: the running job's record and the application of its result.

#include <cstdint>
#include <string>

#include "jobs/jobs.h"

namespace zelphar {

struct SaveJobHandle {
  Receiver<Result<uint64_t>> receiver;
  std::string destination;
  JobProgress progress;
};

struct AppState;
struct UpdateServices;
struct FrameRequests;

// A finished save: the work counts as saved, and the user is told how many points went where.
void poll_save_job(AppState& app, UpdateServices& services, FrameRequests& requests);

}  // namespace zelphar
