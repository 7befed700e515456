#pragma once
// Chunks found through the chunk table, decoded ahead of the reader on the thread pool.
// A window of chunks past the one being read is decoded while the caller works on what
// it already has, so every thread stays busy across requests; the window is bounded in
// chunks and in bytes, so the memory ahead stays about one batch.

#include <tbb/task_group.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "las/laz_codec.h"

namespace las::laz {

struct TableChunk {
  uint64_t start = 0, bytes = 0, points = 0;
};

// Reads one chunk with positioned reads on `fd` (safe side by side on many threads) and
// decodes its points * record_length bytes of records into `out`. `unread` tells a file
// that ends early from data that does not decode.
bool decode_table_chunk(int fd, const TableChunk& chunk, const LazParams& params, uint16_t record_length,
                        uint8_t* out, bool& unread, std::string& error);

// What one chunk decoded to.
struct DecodedChunk {
  std::vector<uint8_t> records;  // grown only, so a reused slot fills no zeros
  std::string error;
  bool unread = false;
  std::exception_ptr thrown;      // an allocation that failed on a pool thread, raised to the reader
  std::atomic<uint32_t> done{0};  // low 32 bits of (chunk index + 1) once decoded
};

// Used by one reader thread: it takes chunks 0, 1, 2 ... in order with `wait_for` and
// gives each back with `release`; pool threads decode the window beyond meanwhile.
class ChunkAhead {
 public:
  ChunkAhead(int fd, const std::vector<TableChunk>& table, const LazParams& params, uint16_t record_length,
             unsigned threads);
  ~ChunkAhead();  // waits for the chunks being decoded; starts no others
  ChunkAhead(const ChunkAhead&) = delete;
  ChunkAhead& operator=(const ChunkAhead&) = delete;

  // Chunk k, the first not yet released, for a request of `request_bytes` of records;
  // decodes chunks of the window itself while it waits, so it never waits on a chunk
  // nobody is decoding.
  const DecodedChunk& wait_for(size_t k, uint64_t request_bytes);
  void release(size_t k);

 private:
  static constexpr size_t kNone = ~size_t{0};
  DecodedChunk& slot(size_t k) { return slots_[k % window_]; }
  uint64_t record_bytes(size_t k) const { return table_[k].points * record_length_; }
  void extend();
  size_t claim();
  void decode(size_t k);

  const int fd_;
  const std::vector<TableChunk>& table_;
  const LazParams& params_;
  const uint16_t record_length_;
  size_t window_ = 1;  // chunks at most in [next_, limit_)
  uint64_t base_budget_ = 0;
  uint64_t budget_ = 0;             // record bytes at most in [next_, limit_), past its first chunk
  size_t next_ = 0;                 // first chunk not released (reader thread only)
  uint64_t window_bytes_ = 0;       // record bytes of [next_, limit_) (reader thread only)
  std::atomic<size_t> limit_{0};    // chunks below may be decoded
  std::atomic<size_t> claimed_{0};  // chunks below are decoded or being decoded
  std::atomic<bool> stopped_{false};
  // Wakes the reader when a chunk is done. Not std::atomic::wait: with MinGW's GCC 12
  // (no futex beneath it) the reader missed a notification under load and slept for ever.
  std::mutex done_mutex_;
  std::condition_variable done_cv_;
  std::unique_ptr<DecodedChunk[]> slots_;
  tbb::task_group group_;
};

}  // namespace las::laz
