#include "load_job.h"

#include <cctype>
#include <thread>

#include "zelphar/decimate.h"
#include "zelphar/las_io.h"
#include "zelphar/sima.h"
#include "zelphar/tiff_io.h"
#include "zelphar/txt_load.h"

namespace zelphar {

const PointLoaders& default_point_loaders() {
  static const PointLoaders loaders = [] {
    PointLoaders l;
    l.las = [](const std::string& path, uint64_t step, const LoadLimits& limits,
               const ProgressSink& progress) { return load_las(path, step, limits, progress); };
    l.text = [](const std::string& path, const TextLoadRequest& r, const LoadLimits& limits,
                const ProgressSink& progress) {
      return load_text_points(path, r.delimiter, r.roles, limits, progress);
    };
    l.height_tiff = [](const std::string& path, const LoadLimits& limits, const ProgressSink& progress) {
      return load_height_tiff(path, limits, progress);
    };
    l.sima = [](const std::string& path) { return load_sima(path); };
    return l;
  }();
  return loaders;
}

bool is_tiff_path(const std::string& path) {
  const size_t dot = path.find_last_of('.');
  const size_t slash = path.find_last_of('/');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return false;
  std::string ext = path.substr(dot + 1);
  for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return ext == "tif" || ext == "tiff";
}

BackgroundJob& BackgroundJob::operator=(BackgroundJob&& other) noexcept {
  if (this != &other) {
    cancel();  // the job being replaced stops at its next report
    receiver = std::move(other.receiver);
    source_path = std::move(other.source_path);
    start = other.start;
    progress = std::move(other.progress);
    expected_points = other.expected_points;
  }
  return *this;
}

namespace {

LoadResult<PointCloud> missing_loader() {
  return LoadError::bad_content(kLoaderMissingText);
}

LoadResult<PointCloud> run_loader(const std::string& path, const LoadRequest& request,
                                  const ProgressSink& sink, const PointLoaders& loaders) {
  if (const auto* text = std::get_if<TextLoadRequest>(&request)) {
    if (!loaders.text) return missing_loader();
    return loaders.text(path, *text, load_limits(), sink);
  }
  if (const auto* las = std::get_if<LasLoadRequest>(&request)) {
    if (!loaders.las) return missing_loader();
    return loaders.las(path, las->step == 0 ? 1 : las->step, load_limits(), sink);
  }
  if (std::holds_alternative<TiffOrLasLoadRequest>(request)) {
    if (is_tiff_path(path)) {
      if (!loaders.height_tiff) return missing_loader();
      return loaders.height_tiff(path, load_limits(), sink);
    }
    if (!loaders.las) return missing_loader();
    return loaders.las(path, 1, load_limits(), sink);
  }
  if (!loaders.sima) return missing_loader();
  return loaders.sima(path);  // no limits, no progress: it cannot be cancelled
}

}  // namespace

std::shared_ptr<SubsetGuess> start_subset_guess(uint64_t count, uint64_t size) {
  auto guess = std::make_shared<SubsetGuess>();
  guess->count = count;
  guess->size = size;
  try {
    std::thread([guess] {
      try {
        guess->ids = sample_indices(guess->count, guess->size);
        guess->done.store(true, std::memory_order_release);
      } catch (...) {
        // Without memory for it the install chooses the subset itself.
      }
    }).detach();
  } catch (...) {
    return nullptr;
  }
  return guess;
}

LoadMessage load_job_body(const std::string& path, const LoadRequest& request, const JobProgress& progress,
                          const PointLoaders& loaders) {
  const auto start = std::chrono::steady_clock::now();
  LoadResult<PointCloud> loaded = run_loader(path, request, progress_store_pair(progress), loaders);
  if (!loaded) {
    if (loaded.err().kind == LoadError::Kind::Cancelled) return error(kLoadCancelledText);
    return error(load_error_text(loaded.err()));
  }
  LoadedCloud value;
  value.source_path = path;
  value.cloud = std::make_unique<PointCloud>(std::move(loaded.value()));
  const auto elapsed = std::chrono::steady_clock::now() - start;
  value.seconds = elapsed.count() > 0 ? std::chrono::duration<float>(elapsed).count() : 0.0f;
  return value;
}

Result<BackgroundJob> start_load_job(std::string path, LoadRequest request, RepaintFn repaint,
                                     const PointLoaders& loaders) {
  auto [sender, receiver] = make_channel<LoadMessage>();
  BackgroundJob job;
  job.progress = make_job_progress();
  struct Inputs {
    std::string path;
    LoadRequest request;
    JobProgress progress;
    PointLoaders loaders;
  };
  auto not_started = start_job(
      Inputs{path, std::move(request), job.progress, loaders}, std::move(sender),
      [](Inputs& in) { return load_job_body(in.path, in.request, in.progress, in.loaders); },
      [](Inputs&&, const std::string& text) { return LoadMessage(error(text)); }, kLoadInternalErrorText,
      std::move(repaint));
  if (not_started) return error(kJobStartFailedText);
  job.receiver = std::move(receiver);
  job.source_path = std::move(path);
  job.start = std::chrono::steady_clock::now();
  return job;
}

}  // namespace zelphar
