#include "zelphar/progress.h"

#include <utility>

namespace zelphar {

const ProgressSink& no_progress() {
  static const ProgressSink sink = [](uint64_t, uint64_t) { return true; };
  return sink;
}

namespace {

bool store(ProgressCells& cells, uint64_t done, uint64_t total) {
  cells.done.store(done, std::memory_order_relaxed);
  cells.total.store(total, std::memory_order_relaxed);
  return !cells.cancel.load(std::memory_order_relaxed);
}

}  // namespace

ProgressSink progress_into(ProgressCells& cells) {
  return [&cells](uint64_t done, uint64_t total) { return store(cells, done, total); };
}

ProgressSink progress_into(std::shared_ptr<ProgressCells> cells) {
  return [cells = std::move(cells)](uint64_t done, uint64_t total) { return store(*cells, done, total); };
}

ByteProgress byte_progress_into(std::shared_ptr<ProgressCells> cells) {
  return [cells = std::move(cells)](uint64_t done) {
    cells->done.store(done, std::memory_order_relaxed);
    return !cells->cancel.load(std::memory_order_relaxed);
  };
}

}  // namespace zelphar
