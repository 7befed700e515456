#pragma once
// The progress-and-cancel contract of every long pass, and the cells a job shares with
// the UI.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

namespace zelphar {

// Called with (done, total); false cancels the pass. Called on the pass's own thread.
using ProgressSink = std::function<bool(uint64_t done, uint64_t total)>;

// Called with the bytes done so far; false cancels the pass.
using ByteProgress = std::function<bool(uint64_t done)>;

// A sink that never cancels, for callers without progress.
const ProgressSink& no_progress();

// Done and total are written by the job and read by the UI each frame; cancel is written
// by the UI.
struct ProgressCells {
  std::atomic<uint64_t> done{0};
  std::atomic<uint64_t> total{0};
  std::atomic<bool> cancel{false};
};

// Stores (done, total) into the cells and answers false once cancel is set. The cells must
// outlive the sink; the shared forms keep them alive.
ProgressSink progress_into(ProgressCells& cells);
ProgressSink progress_into(std::shared_ptr<ProgressCells> cells);
// Stores done alone.
ByteProgress byte_progress_into(std::shared_ptr<ProgressCells> cells);

}  // namespace zelphar
