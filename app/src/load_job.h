#pragma once
// The point-load job: reads one point file into a PointCloud on its own thread, for
// opening a file, reopening a work file's source and importing points.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "jobs.h"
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
using LoadRequest = std::variant<TextLoadRequest, LasLoadRequest, TiffOrLasLoadRequest, SimaLoadRequest>;

// The display subset an install will draw, worked out beside the load when the file's
// header gives the point count: choosing a million of twenty million points costs a
// tenth of the load, on one core the load leaves idle.
struct DisplaySubset {
  uint64_t count = 0;  // points it was chosen from
  uint64_t size = 0;   // the size asked for
  std::vector<uint32_t> ids;
};

struct LoadedCloud {
  std::string source_path;
  std::unique_ptr<PointCloud> cloud;  // boxed so the message stays small
  float seconds = 0;
  std::optional<DisplaySubset> display_subset;  // for the count and size guessed at the start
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
};
const PointLoaders& default_point_loaders();

// Extension tif or tiff, any case.
bool is_tiff_path(const std::string& path);

// The count and size of a display subset to choose while the load runs.
struct SubsetGuess {
  uint64_t count = 0, size = 0;
};

// The UI's record of a running load; destroying it cancels the job.
struct BackgroundJob {
  Receiver<LoadMessage> receiver;
  std::string source_path;
  std::chrono::steady_clock::time_point start;
  JobProgress progress;
  std::optional<SubsetGuess> subset_guess;

  BackgroundJob() = default;
  BackgroundJob(BackgroundJob&&) noexcept = default;
  BackgroundJob& operator=(BackgroundJob&& other) noexcept;
  ~BackgroundJob() { cancel(); }
  void cancel() const {
    if (progress) progress->cancel.store(true, std::memory_order_relaxed);
  }
};

// The thread's work: runs the request's loader and turns its outcome into the message;
// with a guess, the subset is chosen on a second thread meanwhile.
LoadMessage load_job_body(const std::string& path, const LoadRequest& request, const JobProgress& progress,
                          const PointLoaders& loaders, std::optional<SubsetGuess> guess = std::nullopt);

// Starts the job; an error when no thread could be started.
Result<BackgroundJob> start_load_job(std::string path, LoadRequest request, RepaintFn repaint,
                                     const PointLoaders& loaders = default_point_loaders(),
                                     std::optional<SubsetGuess> guess = std::nullopt);

}  // namespace zelphar
