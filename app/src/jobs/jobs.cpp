#include "jobs/jobs.h"

#include <algorithm>

namespace zelphar {

bool JobThreads::start(std::function<void()> body, CancelFn cancel) {
  reap();
  auto finished = std::make_shared<std::atomic<bool>>(false);
  Entry entry;
  entry.finished = finished;
  entry.cancel = std::move(cancel);
  try {
    entry.thread = std::thread([body = std::move(body), finished] {
      try {
        body();
      } catch (...) {
        // A job reports its own failures; nothing may escape its thread.
      }
      finished->store(true, std::memory_order_release);
    });
  } catch (...) {
    return false;
  }
  entries_.push_back(std::move(entry));
  return true;
}

void JobThreads::reap() {
  const auto done = [](Entry& e) {
    if (!e.finished->load(std::memory_order_acquire)) return false;
    e.thread.join();
    return true;
  };
  entries_.erase(std::remove_if(entries_.begin(), entries_.end(), done), entries_.end());
}

void JobThreads::stop_all() {
  for (Entry& e : entries_)
    if (e.cancel) e.cancel();
  for (Entry& e : entries_)
    if (e.thread.joinable()) e.thread.join();
  entries_.clear();
}

size_t JobThreads::running() const {
  return static_cast<size_t>(std::count_if(entries_.begin(), entries_.end(), [](const Entry& e) {
    return !e.finished->load(std::memory_order_acquire);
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
    p->done.store(done + offset->load(std::memory_order_relaxed), std::memory_order_relaxed);
    return !p->cancel.load(std::memory_order_relaxed);
  };
}

ProgressSink progress_always_continue() {
  return [](uint64_t, uint64_t) { return true; };
}

}  // namespace zelphar
