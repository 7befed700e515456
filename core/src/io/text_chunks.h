#pragma once
// Reads a text file as fixed byte chunks that threads can take on their own. Chunk k
// owns the lines that start in its byte range; its last line may run on into the next
// chunk and is read to its end. The lines are the same as LineReader gives one by one:
// split at line feeds, a UTF-8 byte-order mark at the start dropped, and a line of
// LineReader::kMaxLineBytes or more passed over as no data.

#include <tbb/task_arena.h>
#include <tbb/task_group.h>

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "os/files.h"
#include "zelphar/point_cloud.h"

namespace zelphar {

class TextChunkFile {
 public:
  TextChunkFile() = default;
  TextChunkFile(const TextChunkFile&) = delete;
  TextChunkFile& operator=(const TextChunkFile&) = delete;

  // Opens the file and takes its size now: bytes added later are not read.
  std::optional<LoadError> open(const std::filesystem::path& path, size_t chunk_bytes);

  uint64_t size() const { return size_; }
  size_t chunk_count() const;
  // The file offset where chunk k ends (progress counts bytes up to here).
  uint64_t chunk_end(size_t k) const;

  // The whole lines chunk k owns, each ended by its line feed but possibly the last,
  // over-long lines left out; a view into `buffer`, which grows as needed. Safe to call
  // from several threads with their own buffers.
  LoadResult<std::string_view> read_chunk(size_t k, std::vector<char>& buffer) const;

 private:
  bool read_at(uint64_t offset, size_t n, std::vector<char>& buffer, size_t at, size_t& got,
               std::string& error) const;

  zos::File file_;
  uint64_t size_ = 0;
  uint64_t data_start_ = 0;  // after the byte-order mark
  size_t chunk_bytes_ = 1;
};

// Runs work(k, slot) for every k below n on the oneTBB pool, at most `window` at a time,
// and consume(k, slot) for each in order of k on the calling thread, as soon as work(k)
// is done; slot is k % window, for results kept until consumed. consume returning false
// stops the run: work not yet started is skipped and the rest is waited for. Waiting
// threads help with the work, so this also runs on a pool of one thread.
template <class Work, class Consume>
void run_chunks_in_order(size_t n, size_t window, Work&& work, Consume&& consume) {
  if (n == 0) return;
  window = std::max<size_t>(1, std::min(window, n));
  std::unique_ptr<tbb::task_group[]> groups(new tbb::task_group[window]);
  std::atomic<bool> stop{false};
  const auto submit = [&](size_t k) {
    groups[k % window].run([&work, &stop, k, window] {
      if (!stop.load(std::memory_order_relaxed)) work(k, k % window);
    });
  };
  for (size_t k = 0; k < window; ++k) submit(k);
  for (size_t k = 0; k < n; ++k) {
    groups[k % window].wait();
    if (!consume(k, k % window)) {
      stop.store(true, std::memory_order_relaxed);
      break;
    }
    if (k + window < n) submit(k + window);
  }
  for (size_t s = 0; s < window; ++s) groups[s].wait();
}

// Chunks in flight per thread of the pool: enough that no thread waits for the one
// thread that consumes in order.
inline size_t chunk_window() {
  return 4 * static_cast<size_t>(std::max(1, tbb::this_task_arena::max_concurrency()));
}

}  // namespace zelphar
