#pragma once
// Exporting one file per class: the running job's record and the application of its result.

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "jobs/jobs.h"
#include "zelphar/region.h"

namespace zelphar {

using ExportedFiles = std::vector<std::pair<std::string, uint64_t>>;
// The files written, and why the export stopped when it did not write them all.
struct ExportOutcome {
  ExportedFiles written;
  std::optional<std::string> failure;
};
struct ExportJobHandle {
  Receiver<ExportOutcome> receiver;
  JobProgress progress;
  std::shared_ptr<std::atomic<uint64_t>> file_index;
  uint64_t file_count = 0;
};

inline constexpr const char* kExportInternalFailureText = "書き出しの途中で予期しない問題が起きました";

struct ExportRequest {
  std::string folder;
  std::string stem;                                      // the names are "{stem}_{class}.{ext}"
  std::vector<std::pair<uint8_t, std::string>> classes;  // (code, name), one file each, in order
  std::optional<Region> range;                           // cloud-local; none: every point
  bool text = false;                                     // text point files, else LAZ
  std::optional<std::vector<uint8_t>> range_mask;        // one byte per point, in place of `range`
};

struct AppState;
struct UpdateServices;
struct FrameRequests;

// Writes one new file per class of the request; refused while an export runs or without
// a cloud. False when nothing started (the reason is shown).
bool start_export_by_class_job(AppState& app, UpdateServices& services, ExportRequest request);

// A finished export: the message window lists the files written, and says why it stopped
// when it failed part-way.
std::string export_outcome_text(const ExportOutcome& outcome);
void poll_export_job(AppState& app, UpdateServices& services, FrameRequests& requests);

}  // namespace zelphar
