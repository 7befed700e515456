#pragma once
// The work-file job: saving a work file or taking its source cloud out of it.

#include <cstdint>
#include <string>
#include <vector>

#include "jobs/jobs.h"
#include "zelphar/work_records.h"

namespace zelphar {

struct WorkFileJobHandle {
  Receiver<Status> receiver;
  std::string label;
  std::vector<std::string> paths;
  JobProgress progress;
  uint64_t total_bytes = 0;
};

inline constexpr const char* kExtractLabelText = "作業ファイルから元の点群を取り出しています";
inline constexpr const char* kWorkSaveLabelText = "作業ファイルを保存しています";

struct AppState;

// Copies the embedded files of `entries` into `folder`, one after another, with one
// progress count across all of them. Every name is checked before the first file is
// touched. False when nothing started (the reason is in the notice).
bool start_work_file_extract_job(AppState& app, const std::string& work_path,
                                 std::vector<WorkFileCatalogEntry> entries, const std::string& folder);

// Writes the work file; `overwrite` replaces only an existing work file.
bool start_work_file_save_job(AppState& app, const std::string& target, WorkFile model,
                              std::vector<EmbedRequest> embeds, bool overwrite);

}  // namespace zelphar
