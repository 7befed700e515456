#pragma once
// The point-load job: reads one point file into a PointCloud on its own thread, for
// opening a file, reopening a work file's source and importing points; the display
// subset guessed beside it; and the application of its result.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "jobs/jobs.h"
#include "zelphar/las_io.h"
#include "zelphar/point_cloud.h"
#include "zelphar/txt_io.h"

namespace zelphar {

struct TextLoadRequest {
  std::vector<TxtRole> roles;  // one per column
  TxtDelimiter delimiter = TxtDelimiter::Whitespace;
};
struct LasLoadRequest {
  uint64_t step = 1;  // 0 is taken as 1
};
struct TiffOrLasLoadRequest {};
struct SimaLoadRequest {};
// The LAS or LAZ file a work file holds, read where it lies in the work file; the job's
// path is the one the cloud is known by.
struct EmbeddedLasLoadRequest {
  std::string work_path;
  FileWindow window;
  uint64_t step = 1;
};
using LoadRequest = std::variant<TextLoadRequest, LasLoadRequest, TiffOrLasLoadRequest, SimaLoadRequest,
                                 EmbeddedLasLoadRequest>;

struct LoadedCloud {
  std::string source_path;
  std::unique_ptr<PointCloud> cloud;  // boxed so the message stays small
  float seconds = 0;
};

using LoadMessage = Result<LoadedCloud>;

inline constexpr const char* kLoadCancelledText = "読み込みを中断しました";
inline constexpr const char* kLoadInternalErrorText = "読み込み中に内部エラーが起きました";
// A request whose loader the build lacks (tests leave loaders out).
inline constexpr const char* kLoaderMissingText = "この形式の読み込みはまだ用意されていません";

// The loaders a job may run; tests put their own in.
struct PointLoaders {
  std::function<LoadResult<PointCloud>(const std::string&, uint64_t step, const LoadLimits&,
                                       const ProgressSink&)>
      las;
  std::function<LoadResult<PointCloud>(const std::string&, const TextLoadRequest&, const LoadLimits&,
                                       const ProgressSink&)>
      text;
  std::function<LoadResult<PointCloud>(const std::string&, const LoadLimits&, const ProgressSink&)>
      height_tiff;
  std::function<LoadResult<PointCloud>(const std::string&)> sima;
  std::function<LoadResult<PointCloud>(const std::string&, FileWindow, uint64_t step, const LoadLimits&,
                                       const ProgressSink&)>
      embedded_las;
};
const PointLoaders& default_point_loaders();

// The UI's record of a running load; destroying it cancels the job.
struct BackgroundJob {
  Receiver<LoadMessage> receiver;
  std::string source_path;
  std::chrono::steady_clock::time_point start;
  JobProgress progress;
  uint64_t expected_points = 0;  // from the file's header; 0 when unknown
  // Read from a work file whose extraction checks the same bytes: the result is taken
  // only once that job has ended (and dropped when it failed).
  bool after_extraction = false;

  BackgroundJob() = default;
  BackgroundJob(BackgroundJob&&) noexcept = default;
  BackgroundJob& operator=(BackgroundJob&& other) noexcept;
  ~BackgroundJob() { cancel(); }
  void cancel() const {
    if (progress) progress->cancel.store(true, std::memory_order_relaxed);
  }
};

// A display subset chosen on a thread of its own while a load runs, from the point
// count the file's header gives: choosing a million of twenty million points costs a
// tenth of the load, on a core the load leaves idle.
struct SubsetGuess {
  uint64_t count = 0, size = 0;
  std::atomic<bool> done{false};
  std::atomic<bool> cancel{false};  // a guess nobody waits for any more is not chosen
  std::vector<uint32_t> ids;        // complete once `done` is set
};
// Null when no thread could be started.
std::shared_ptr<SubsetGuess> start_subset_guess(JobThreads& threads, uint64_t count, uint64_t size);

// The thread's work: runs the request's loader and turns its outcome into the message.
LoadMessage load_job_body(const std::string& path, const LoadRequest& request, const JobProgress& progress,
                          const PointLoaders& loaders);

// Starts the job; an error when no thread could be started.
Result<BackgroundJob> start_load_job(JobThreads& threads, std::string path, LoadRequest request,
                                     RepaintFn repaint,
                                     const PointLoaders& loaders = default_point_loaders());

struct AppState;
struct UpdateServices;
struct FrameRequests;

// Starts choosing the display subset of a running load whose point count is known, for
// the display limit in force (again when the limit changed meanwhile).
void start_subset_guess_for_load(AppState& app);
// Takes a finished load's message: installs the cloud, or shows why it failed.
void apply_load_result(AppState& app, UpdateServices& services, FrameRequests& requests);
// Both, in this order: the job list's entry for loads.
void poll_load_job(AppState& app, UpdateServices& services, FrameRequests& requests);

}  // namespace zelphar
