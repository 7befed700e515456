#pragma once
// The records of running jobs, one slot per kind, and the list the frame polls.

#include <optional>

#include "jobs/archive_job.h"
#include "jobs/drawing_job.h"
#include "jobs/export_job.h"
#include "jobs/filter_job.h"
#include "jobs/filter_results.h"
#include "jobs/jobs.h"
#include "jobs/load_job.h"
#include "jobs/save_job.h"
#include "jobs/underlay_job.h"
#include "jobs/work_file_job.h"

namespace zelphar {

enum class JobKind : uint8_t { Load, Filter, Save, Export, WorkFile, Underlay, Archive, DrawingImport };

struct JobSlots {
  // Declared first so it goes last: the records below are dropped (and their jobs told to
  // stop) before the threads are joined.
  JobThreads threads;
  std::optional<BackgroundJob> load;
  std::optional<FilterJobHandle> filter;
  std::optional<SaveJobHandle> save;
  std::optional<ExportJobHandle> export_files;
  std::optional<WorkFileJobHandle> work_file;
  std::optional<UnderlayJobHandle> underlay;
  std::optional<ArchiveJobHandle> archive;
  std::optional<DrawingJobHandle> drawing_import;
  FilterChainState filter_chain;  // the automatic chain whose steps the filter slot runs

  // Opening a file needs the load, filter, save, export and work-file slots free.
  bool busy() const { return load || filter || save || export_files || work_file; }
  // Asks the job of `kind` to stop; its result still arrives.
  void cancel(JobKind kind);
};

struct AppState;
struct UpdateServices;
struct FrameRequests;

// Takes the finished jobs' results, in the order of the job list, and joins their threads.
void poll_jobs(AppState& app, UpdateServices& services, FrameRequests& requests);

}  // namespace zelphar
