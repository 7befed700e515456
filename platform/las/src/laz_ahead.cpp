#include "laz_ahead.h"

#include <algorithm>

#include "laz_chunk.h"
#include "laz_messages.h"
#include "os/files.h"

namespace las::laz {
namespace {

// A chunk buffer kept by each thread for its next chunk; an outsized one is let go after.
constexpr uint64_t kKeptChunkBuffer = 1 << 24;
// Two chunks a thread: while one thread finishes a slow chunk the others still find work,
// and the reader copying out one chunk never starves them.
constexpr size_t kWindowChunksPerThread = 2;
// Decoded records ahead, per thread (or one request, when that is more): bounds the window
// of a file of big chunks.
constexpr uint64_t kWindowBytesPerThread = uint64_t{8} << 20;

bool pread_all(int fd, uint64_t offset, uint8_t* out, size_t n) {
  size_t got = 0;
  std::string error;
  return zos::read_at(fd, offset, out, n, got, error) && got == n;
}

}  // namespace

bool decode_table_chunk(int fd, const TableChunk& c, const LazParams& params, uint16_t record_length,
                        uint8_t* out, bool& unread, std::string& error) {
  unread = false;
  thread_local std::vector<uint8_t> kept;
  std::vector<uint8_t> own;
  std::vector<uint8_t>& bytes = c.bytes <= kKeptChunkBuffer ? kept : own;
  if (bytes.size() < c.bytes) bytes.resize(c.bytes);
  if (!pread_all(fd, c.start, bytes.data(), c.bytes)) {
    unread = true;
    error = kMsgTruncated;
    return false;
  }
  ByteInput in(bytes.data(), c.bytes);
  bool ok;
  if (is_layered(params)) {
    uint64_t got = 0;
    ok = decode_layered_chunk(
        in, params, record_length, c.points,
        [&](uint64_t count) { return count == c.points ? out : nullptr; }, got, error);
  } else {
    ok = decode_pointwise_chunk(in, params, record_length, c.points, out, error);
  }
  // A chunk ends exactly where the next begins; anything else means the table lies.
  if (ok && (in.cur != in.end || in.overrun != 0)) {
    error = kMsgBadChunk;
    ok = false;
  }
  return ok;
}

ChunkAhead::ChunkAhead(int fd, const std::vector<TableChunk>& table, const LazParams& params,
                       uint16_t record_length, unsigned threads)
    : fd_(fd), table_(table), params_(params), record_length_(record_length) {
  const size_t t = std::max(1u, threads);
  window_ = std::max<size_t>(2, t * kWindowChunksPerThread);
  base_budget_ = t * kWindowBytesPerThread;
  budget_ = base_budget_;
  slots_ = std::make_unique<DecodedChunk[]>(window_);
}

ChunkAhead::~ChunkAhead() {
  stopped_.store(true, std::memory_order_relaxed);
  group_.wait();
}

const DecodedChunk& ChunkAhead::wait_for(size_t k, uint64_t request_bytes) {
  // Big chunks asked for many at a time may be decoded that many at a time, as they would
  // be straight into the caller's buffer.
  budget_ = std::max(base_budget_, request_bytes);
  extend();
  DecodedChunk& s = slot(k);
  const uint32_t ready = static_cast<uint32_t>(k + 1);
  for (;;) {
    const uint32_t seen = s.done.load(std::memory_order_acquire);
    if (seen == ready) return s;
    if (size_t j = claim(); j != kNone) {
      decode(j);
      continue;
    }
    std::unique_lock<std::mutex> lock(done_mutex_);
    done_cv_.wait(lock, [&] { return s.done.load(std::memory_order_acquire) != seen; });
  }
}

void ChunkAhead::release(size_t k) {
  if (k != next_) return;
  window_bytes_ -= record_bytes(k);
  ++next_;
  extend();
}

// Opens the window up to its bounds, one pool task for each chunk let in. The release
// store orders the reader's use of a reused slot before a pool thread refills it.
void ChunkAhead::extend() {
  size_t limit = limit_.load(std::memory_order_relaxed);
  while (limit < table_.size() && limit - next_ < window_ &&
         (limit == next_ || window_bytes_ + record_bytes(limit) <= budget_)) {
    window_bytes_ += record_bytes(limit);
    limit_.store(++limit, std::memory_order_release);
    group_.run([this] {
      if (size_t j = claim(); j != kNone) decode(j);
    });
  }
}

// The next chunk in file order that nobody decodes yet, or kNone.
size_t ChunkAhead::claim() {
  size_t k = claimed_.load(std::memory_order_relaxed);
  while (!stopped_.load(std::memory_order_relaxed) && k < limit_.load(std::memory_order_acquire))
    if (claimed_.compare_exchange_weak(k, k + 1, std::memory_order_acq_rel)) return k;
  return kNone;
}

void ChunkAhead::decode(size_t k) {
  DecodedChunk& s = slot(k);
  s.error.clear();
  s.unread = false;
  s.thrown = nullptr;
  try {
    const size_t need = static_cast<size_t>(record_bytes(k));
    if (s.records.size() < need) s.records.resize(need);
    decode_table_chunk(fd_, table_[k], params_, record_length_, s.records.data(), s.unread, s.error);
  } catch (...) {
    s.thrown = std::current_exception();
  }
  s.done.store(static_cast<uint32_t>(k + 1), std::memory_order_release);
  // Through the lock: a reader between its check and its wait cannot miss this.
  { const std::lock_guard<std::mutex> lock(done_mutex_); }
  done_cv_.notify_all();
}

}  // namespace las::laz
