/*
 * Loads a point file on a worker thread and brings the result into the application state.
 * `start_load_job` packs the inputs and starts `load_job_body`, which picks a loader by request
 * type and turns its outcome into one message; `poll_load_job` collects that message through
 * `apply_load_result`. Meanwhile a second thread may choose the display subset from the expected
 * point count. The load and its UI record share the progress cells and the channel, and a cancel
 * is a flag that reaches the loaders through their progress sink.
 */
#include "jobs/load_job.h"

#include "commands/cloud_install.h"
#include "commands/import_points.h"
#include "dialogs/import_logic.h"
#include "shell/update_services.h"
#include "state/app_state.h"
#include "zelphar/decimate.h"
#include "zelphar/las_io.h"
#include "zelphar/sima.h"
#include "zelphar/tiff_io.h"
#include "zelphar/txt_load.h"
#include "zelphar/utf8.h"

namespace zelphar {

const PointLoaders& default_point_loaders() {
  // Built on the first call and shared afterwards, so the returned reference stays valid for
  // callers that keep it.
  static const PointLoaders loaders = [] {
    PointLoaders l;
    l.las = [](const std::string& path, uint64_t step, const LoadLimits& limits,
               const ProgressSink& progress) { return load_las(utf8_path(path), step, limits, progress); };
    l.text = [](const std::string& path, const TextLoadRequest& r, const LoadLimits& limits,
                const ProgressSink& progress) {
      return load_text_points(utf8_path(path), r.delimiter, r.roles, limits, progress);
    };
    l.height_tiff = [](const std::string& path, const LoadLimits& limits, const ProgressSink& progress) {
      return load_height_tiff(utf8_path(path), limits, progress);
    };
    l.sima = [](const std::string& path) { return load_sima(utf8_path(path)); };
    l.embedded_las = [](const std::string& path, FileWindow window, uint64_t step, const LoadLimits& limits,
                        const ProgressSink& progress) {
      return load_las(utf8_path(path), step, limits, progress, window);
    };
    return l;
  }();
  return loaders;
}

BackgroundJob& BackgroundJob::operator=(BackgroundJob&& other) noexcept {
  if (this != &other) {
    cancel();  // the job being replaced stops at its next report
    // Assigning the receiver closes the old channel, which frees a message nobody took and makes a
    // later send from the replaced job return false.
    receiver = std::move(other.receiver);
    source_path = std::move(other.source_path);
    start = other.start;
    // The move leaves `other.progress` null, so the destructor of the moved-from job cancels
    // nothing.
    progress = std::move(other.progress);
    expected_points = other.expected_points;
    after_extraction = other.after_extraction;
  }
  return *this;
}

namespace {

LoadResult<PointCloud> missing_loader() {
  return LoadError::bad_content(kLoaderMissingText);
}

// Each branch tests its loader slot first, because calling an empty std::function would throw and
// the user would get the internal error text instead of the missing loader text.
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
    if (is_tiff_path(utf8_path(path))) {
      if (!loaders.height_tiff) return missing_loader();
      return loaders.height_tiff(path, load_limits(), sink);
    }
    if (!loaders.las) return missing_loader();
    return loaders.las(path, 1, load_limits(), sink);
  }
  if (const auto* in_work = std::get_if<EmbeddedLasLoadRequest>(&request)) {
    if (!loaders.embedded_las) return missing_loader();
    return loaders.embedded_las(in_work->work_path, in_work->window, in_work->step == 0 ? 1 : in_work->step,
                                load_limits(), sink);
  }
  // Only SimaLoadRequest is left here; the other four alternatives have returned above. A new
  // request type needs its own branch, or it would be read as SIMA.
  if (!loaders.sima) return missing_loader();
  return loaders.sima(path);  // no limits, no progress: it cannot be cancelled
}

}  // namespace

std::shared_ptr<SubsetGuess> start_subset_guess(JobThreads& threads, uint64_t count, uint64_t size) {
  auto guess = std::make_shared<SubsetGuess>();
  guess->count = count;
  guess->size = size;
  // The thread holds its own reference, so a guess dropped by the UI is freed when it ends.
  const bool started = threads.start(
      [guess] {
        if (guess->cancel.load(std::memory_order_relaxed)) return;
        try {
          std::vector<uint32_t> ids = sample_indices(guess->count, guess->size);
          // `sample_indices` is given no cancel flag, so a cancel that arrives while it runs is
          // noticed only here; `done` then stays false.
          if (guess->cancel.load(std::memory_order_relaxed)) return;
          guess->ids = std::move(ids);
          // The release store comes after `ids` is filled, so a reader that sees `done` through an
          // acquire load also sees the whole list.
          guess->done.store(true, std::memory_order_release);
        } catch (...) {
          // Without memory for it the install chooses the subset itself.
        }
      },
      [weak = std::weak_ptr<SubsetGuess>(guess)] {
        // The weak reference keeps the cancel hook from prolonging the life of the guess and its
        // ids.
        if (auto g = weak.lock()) g->cancel.store(true, std::memory_order_relaxed);
      });
  return started ? guess : nullptr;
}

LoadMessage load_job_body(const std::string& path, const LoadRequest& request, const JobProgress& progress,
                          const PointLoaders& loaders) {
  const auto start = std::chrono::steady_clock::now();
  LoadResult<PointCloud> loaded = run_loader(path, request, progress_into(progress), loaders);
  if (!loaded) {
    // A cancel comes back from the loader as an error kind, and gets its own text so that it does
    // not read like a broken file.
    if (loaded.err().kind == LoadError::Kind::Cancelled) return error(kLoadCancelledText);
    return error(load_error_text(loaded.err()));
  }
  LoadedCloud value;
  value.source_path = path;
  value.cloud = std::make_unique<PointCloud>(std::move(loaded.value()));
  update_point_blocks(value.cloud->blocks, value.cloud->positions);  // here, not on the UI thread
  // Measured after the block update, so the seconds cover that work as well as the reading.
  const auto elapsed = std::chrono::steady_clock::now() - start;
  value.seconds = elapsed.count() > 0 ? std::chrono::duration<float>(elapsed).count() : 0.0f;
  return value;
}

Result<BackgroundJob> start_load_job(JobThreads& threads, std::string path, LoadRequest request,
                                     RepaintFn repaint, const PointLoaders& loaders) {
  auto [sender, receiver] = make_channel<LoadMessage>();
  BackgroundJob job;
  job.progress = make_job_progress();
  struct Inputs {
    std::string path;
    LoadRequest request;
    JobProgress progress;
    PointLoaders loaders;
  };
  // `path` is copied into the inputs because the UI record takes the original below. The progress
  // cells are shared by the job, its cancel hook and the record, so a cancel from either side
  // reaches the same flag.
  auto not_started = start_job(
      threads, cancel_cell_of(job.progress), Inputs{path, std::move(request), job.progress, loaders},
      std::move(sender),
      [](Inputs& in) { return load_job_body(in.path, in.request, in.progress, in.loaders); },
      [](Inputs&&, const std::string& text) { return LoadMessage(error(text)); }, kLoadInternalErrorText,
      std::move(repaint));
  if (not_started) return error(kJobStartFailedText);
  job.receiver = std::move(receiver);
  job.source_path = std::move(path);
  job.start = std::chrono::steady_clock::now();
  return job;
}

// Can be called on every poll: a guess with the same count and size is kept, while a changed size
// cancels the old guess and starts another. When no thread starts, the slot becomes null and the
// next call tries again.
void start_subset_guess_for_load(AppState& app) {
  const std::optional<BackgroundJob>& load = app.jobs.load;
  if (!load || load->expected_points == 0) return;
  const uint64_t count = load->expected_points;
  const uint64_t size = install_subset_size(app, count);
  std::shared_ptr<SubsetGuess>& guess = app.view.subset_guess;
  if (guess && guess->count == count && guess->size == size) return;
  if (guess) guess->cancel.store(true, std::memory_order_relaxed);
  guess = start_subset_guess(app.jobs.threads, count, size);
}

void apply_load_result(AppState& app, UpdateServices& s, FrameRequests& r) {
  if (!app.jobs.load) return;
  if (app.jobs.load->after_extraction && app.jobs.work_file) {
    r.repaint_after(kJobPollMs);
    return;
  }
  // A placeholder to receive into; its empty text is not shown, since the code goes on only after
  // `try_receive` has overwritten it.
  LoadMessage message = error(std::string());
  if (app.jobs.load->receiver.try_receive(message) != Poll::Message) {
    r.repaint_after(kJobPollMs);
    return;
  }
  // Copied first, because the reset on the next line destroys the record that holds the path.
  const std::string loaded_path = app.jobs.load->source_path;
  app.jobs.load.reset();
  // Taken once and put back to 1 whatever the outcome, so the step of this load does not carry
  // over to the next.
  const uint32_t step = app.session.pending_load_step;
  app.session.pending_load_step = 1;
  // A failure also ends a pending import and forgets the axis choice, while the cloud already in
  // `app.work` is left as it was.
  if (!message) {
    app.session.import_pending = false;
    app.session.axis_choice = AxisChoice::NotChosen;
    app.messages.notice_text = message.err().text;
    if (s.log) s.log("読み込めませんでした: " + message.err().text);
    return;
  }
  app.messages.notice_text.reset();
  if (app.session.import_pending) {
    app.session.import_pending = false;
    LoadedCloud& loaded = message.value();
    // An import needs a cloud to add to and no other dialog open; otherwise the loaded points are
    // dropped here.
    if (app.work.cloud && !app.dialog && loaded.cloud)
      app.dialog = make_import_dialog(loaded_path, std::move(*loaded.cloud), is_sima_path(loaded_path));
    return;
  }
  install_loaded_cloud(app, std::move(message.value()), step, s.view);
}

// The guess goes first because it reads `app.jobs.load`, which `apply_load_result` clears once the
// message has arrived.
void poll_load_job(AppState& app, UpdateServices& s, FrameRequests& r) {
  start_subset_guess_for_load(app);
  apply_load_result(app, s, r);
}

}  // namespace zelphar
