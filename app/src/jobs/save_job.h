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

inline constexpr const char* kSaveInternalFailureText = "保存の途中で予期しない問題が起きました";

struct AppState;
struct UpdateServices;
struct FrameRequests;

// Writes the open cloud with its current classes to a new file at `destination` (LAS or
// LAZ by its extension, or a text point file); refused while a save runs or without a
// cloud. False when nothing started (the reason is shown).
bool start_save_points_job(AppState& app, UpdateServices& services, std::string destination, bool text);

// A finished save: the work counts as saved, and the user is told how many points went where.
void poll_save_job(AppState& app, UpdateServices& services, FrameRequests& requests);

}  // namespace zelphar
