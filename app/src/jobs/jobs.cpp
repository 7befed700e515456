/*
 * Runs jobs on a list of reusable threads and builds the progress and cancel callbacks those jobs
 * use. `start` puts a body into a worker under that worker's mutex, `serve` moves it out, runs it
 * unlocked and marks the worker idle again, and `stop_all` cancels, wakes and joins. The list
 * itself has no lock, so calls on one JobThreads must not overlap.
 */
#include "jobs/jobs.h"

#include <algorithm>

#include "jobs/background_work.h"

namespace zelphar {

void JobThreads::serve(Worker& w) {
  for (;;) {
    std::function<void()> body;
    {
      std::unique_lock<std::mutex> lock(w.mutex);
      w.wake.wait(lock, [&w] { return w.body || w.quit; });
      // The body is tested, not `quit`, so a job handed over just before `stop_all` still runs and
      // the thread leaves on the next round.
      if (!w.body) return;
      body = std::move(w.body);
      w.body = nullptr;
    }
    try {
      run_in_background(body);
    } catch (...) {
      // A job reports its own failures; nothing may escape its thread.
    }
    body = nullptr;  // what the job held goes here, not on the thread that waits for it
    std::lock_guard<std::mutex> lock(w.mutex);
    w.busy = false;
    w.cancel = nullptr;
    w.wake.notify_all();
  }
}

bool JobThreads::start(std::function<void()> body, CancelFn cancel) {
  for (const std::unique_ptr<Worker>& w : workers_) {
    std::lock_guard<std::mutex> lock(w->mutex);
    if (w->busy) continue;
    w->busy = true;
    w->body = std::move(body);
    w->cancel = std::move(cancel);
    w->wake.notify_all();
    return true;
  }
  auto w = std::make_unique<Worker>();
  w->busy = true;
  w->body = std::move(body);
  w->cancel = std::move(cancel);
  try {
    // The worker is boxed, so the reference its thread keeps stays valid when the vector grows.
    w->thread = std::thread(&JobThreads::serve, std::ref(*w));
  } catch (...) {
    return false;
  }
  workers_.push_back(std::move(w));
  return true;
}

void JobThreads::stop_all() {
  for (const std::unique_ptr<Worker>& w : workers_) {
    std::lock_guard<std::mutex> lock(w->mutex);
    if (w->busy && w->cancel) w->cancel();
    w->quit = true;
    w->wake.notify_all();
  }
  // No lock is held here: a finishing `serve` needs its worker's mutex before it can exit.
  for (const std::unique_ptr<Worker>& w : workers_) w->thread.join();
  workers_.clear();
}

size_t JobThreads::running() const {
  return static_cast<size_t>(std::count_if(workers_.begin(), workers_.end(), [](const auto& w) {
    std::lock_guard<std::mutex> lock(w->mutex);
    return w->busy;
  }));
}

JobThreads::CancelFn cancel_cell_of(JobProgress progress) {
  return [progress = std::move(progress)] {
    if (progress) progress->cancel.store(true, std::memory_order_relaxed);
  };
}

ProgressSink progress_store_pair_repaint(JobProgress p, RepaintFn repaint) {
  return [p, repaint = std::move(repaint)](uint64_t done, uint64_t total) {
    p->done.store(done, std::memory_order_relaxed);
    p->total.store(total, std::memory_order_relaxed);
    if (repaint) repaint();
    return !p->cancel.load(std::memory_order_relaxed);
  };
}

ByteProgress progress_store_offset(JobProgress p, std::shared_ptr<std::atomic<uint64_t>> offset) {
  return [p, offset = std::move(offset)](uint64_t done) {
    // With an offset of 1000, a count of 250 is stored as 1250.
    p->done.store(done + offset->load(std::memory_order_relaxed), std::memory_order_relaxed);
    return !p->cancel.load(std::memory_order_relaxed);
  };
}

ProgressSink progress_always_continue() {
  return [](uint64_t, uint64_t) { return true; };
}

}  // namespace zelphar
