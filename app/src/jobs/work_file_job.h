#pragma once
// The work-file job: saving a work file or taking its source cloud out of it.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "jobs/jobs.h"
#include "zelphar/work_records.h"

namespace zelphar {

// What the work's saved-state test compares against after a successful save.
struct SavedMarks {
  uint64_t class_generation = 0, imported_sets = 0, contents = 0;
};

struct WorkFileJobHandle {
  Receiver<Status> receiver;
  std::string label;
  std::vector<std::string> paths;  // the save's target; the work file and the extraction folder
  JobProgress progress;
  uint64_t total_bytes = 0;
  std::shared_ptr<WorkFile> extracting;  // the work file read before its extraction
  SavedMarks marks;                      // of the work as a save took it
};

// A work file's contents waiting for its source cloud to finish loading.
struct PendingRestore {
  WorkFile work;
  std::string path;
  std::optional<std::string> extraction_folder;
};

inline constexpr const char* kExtractLabelText = "作業ファイルから元の点群を取り出しています";
inline constexpr const char* kWorkSaveLabelText = "作業ファイルを保存しています";

struct AppState;

// Copies the embedded files of `entries` into `folder`, one after another, with one
// progress count across all of them. Every name is checked before the first file is
// touched. False when nothing started (the reason is in the notice). `repaint` wakes the
// frame loop when the job ends, so that what waits for it goes on at once.
bool start_work_file_extract_job(AppState& app, const std::string& work_path,
                                 std::vector<WorkFileCatalogEntry> entries, const std::string& folder,
                                 RepaintFn repaint = {});

// Writes the work file; `overwrite` replaces only an existing work file.
bool start_work_file_save_job(AppState& app, const std::string& target, WorkFile model,
                              std::vector<EmbedRequest> embeds, bool overwrite, RepaintFn repaint = {});

struct UpdateServices;
struct FrameRequests;
// Starts loading a work file's source cloud the way it was loaded when the work was
// saved: from its copy extracted into `folder`, or (`in_place`, LAS and LAZ only) straight
// from the work file while the extraction runs. False when no load started.
bool start_source_load(AppState& app, UpdateServices& services, const std::string& work_path,
                       const std::string& folder, const WorkFile& work, bool in_place);
// Takes the work-file job's result: a save's message and saved marks, or the extracted
// cloud's load with the restore waiting for it.
void poll_work_file_job(AppState& app, UpdateServices& services, FrameRequests& requests);
// Restores a waiting work file once its cloud is in, or drops it when no cloud will come.
void poll_pending_restore(AppState& app, UpdateServices& services, FrameRequests& requests);

}  // namespace zelphar
