// Reading the compressed point data of a LAZ file: the chunk table, then chunks decoded
// in file order, on the thread pool when the table can be trusted.

#include <tbb/global_control.h>
#include <tbb/task_arena.h>

#include <algorithm>
#include <cstdio>

#include "las/laz_codec.h"
#include "laz_ahead.h"
#include "laz_chunk.h"
#include "laz_messages.h"
#include "os/files.h"

namespace las {
namespace {

using laz::ByteInput;

constexpr size_t kStreamBuffer = 1 << 16;
constexpr uint64_t kTableBytesPerChunk = 16;  // two compressed integers never need more
constexpr uint64_t kOverrunSlack = 4;
// Records reserved ahead in a read; more than this grows as decoded, so a point count
// that lies cannot make one huge allocation.
constexpr uint64_t kReserveRecords = 1 << 22;

using Chunk = laz::TableChunk;

bool read_at(std::FILE* f, uint64_t offset, void* out, size_t n) {
  if (!zos::seek_stream(f, offset)) return false;
  return std::fread(out, 1, n, f) == n;
}

uint64_t le(const uint8_t* p, int bytes) {
  uint64_t v = 0;
  for (int i = 0; i < bytes; ++i) v |= static_cast<uint64_t>(p[i]) << (8 * i);
  return v;
}

// Bytes of the file from a start offset, read through a buffer as the decoder asks.
class FileInput final : public ByteInput {
 public:
  FileInput(std::FILE* f, uint64_t start, uint64_t file_size)
      // No larger than the bytes there are: a small file is read without a large buffer to fill.
      : f_(f),
        pos_(start),
        size_(file_size),
        buf_(std::min<uint64_t>(kStreamBuffer, file_size > start ? file_size - start : 0)) {}
  uint64_t offset() const { return pos_ - static_cast<uint64_t>(end - cur); }

 protected:
  bool refill() override {
    if (pos_ >= size_) return false;
    size_t n = static_cast<size_t>(std::min<uint64_t>(buf_.size(), size_ - pos_));
    if (!read_at(f_, pos_, buf_.data(), n)) return false;
    pos_ += n;
    cur = buf_.data();
    end = cur + n;
    return true;
  }

 private:
  std::FILE* f_;
  uint64_t pos_, size_;
  std::vector<uint8_t> buf_;
};

// The chunk table, or false when it is missing or does not describe this file.
// Offsets are of the outer file; the table's own offset counts from the LAS file's start,
// `base`.
bool read_chunk_table(std::FILE* f, uint64_t base, uint64_t file_size, uint64_t data_start,
                      uint64_t point_count, uint16_t record_length, const LazParams& params,
                      std::vector<Chunk>& out) {
  uint8_t b[8];
  if (!read_at(f, data_start - 8, b, 8)) return false;
  uint64_t table = le(b, 8);
  if (table == ~uint64_t{0}) {  // written where the start could not be patched: offset at the end
    if (file_size < base + 8 || !read_at(f, file_size - 8, b, 8)) return false;
    table = le(b, 8);
  }
  if (table > file_size - base) return false;
  table += base;
  if (table < data_start || table > file_size || file_size - table < 8) return false;
  if (!read_at(f, table, b, 8)) return false;
  uint32_t version = static_cast<uint32_t>(le(b, 4));
  uint64_t n = le(b + 4, 4);
  if (version != 0 || n == 0 || n > point_count) return false;
  std::vector<uint8_t> bytes(
      static_cast<size_t>(std::min<uint64_t>(file_size - table - 8, n * kTableBytesPerChunk + 64)));
  if (!read_at(f, table + 8, bytes.data(), bytes.size())) return false;

  ByteInput in(bytes.data(), bytes.size());
  // Kept by each thread and started afresh: making its models costs more than a short table.
  thread_local laz::ArithDecoder dec;
  thread_local laz::IntDecoder ic(&dec, 32, 2);
  dec.init(&in);
  ic.reset();
  bool variable = params.chunk_size == laz::kVariableChunkSize;
  std::vector<Chunk> chunks(n);
  uint64_t pos = data_start, points = 0;
  int32_t last_points = 0, last_bytes = 0;
  for (uint64_t i = 0; i < n; ++i) {
    if (variable) last_points = ic.decompress(last_points, 0);
    last_bytes = ic.decompress(last_bytes, 1);
    Chunk& c = chunks[i];
    c.start = pos;
    c.bytes = static_cast<uint32_t>(last_bytes);
    if (c.bytes == 0 || c.bytes > table - pos) return false;
    pos += c.bytes;
    if (variable) {
      c.points = static_cast<uint32_t>(last_points);
    } else if (params.chunk_size != 0) {
      c.points = std::min<uint64_t>(params.chunk_size, point_count - std::min(points, point_count));
    }
    points += c.points;
  }
  if (in.overrun > kOverrunSlack) return false;
  if (laz::is_layered(params)) {
    // Layered chunks state their own counts; the table must agree with them.
    uint64_t sum = 0;
    for (Chunk& c : chunks) {
      if (c.bytes < record_length + 4u || !read_at(f, c.start + record_length, b, 4)) return false;
      uint64_t own = le(b, 4);
      if (own == 0 || (variable && own != c.points)) return false;
      c.points = own;
      sum += own;
    }
    points = sum;
  }
  for (const Chunk& c : chunks)
    if (c.points == 0) return false;
  if (points != point_count) return false;
  out = std::move(chunks);
  return true;
}

class Reader final : public LazReader {
 public:
  Reader(std::FILE* f, uint64_t base, uint64_t file_size, uint64_t data_start, uint64_t count,
         uint16_t record_length, LazParams params, bool parallel)
      : f_(f),
        base_(base),
        file_size_(file_size),
        data_start_(data_start),
        total_(count),
        rl_(record_length),
        params_(std::move(params)),
        parallel_(parallel) {}
  ~Reader() override {
    ahead_.reset();  // its pool threads read the file
    std::fclose(f_);
  }

  bool open(std::string& error) {
    if (total_ == 0) return true;
    bool have_table = read_chunk_table(f_, base_, file_size_, data_start_, total_, rl_, params_, table_);
    bool fixed_pointwise =
        !laz::is_layered(params_) && params_.chunk_size != 0 && params_.chunk_size != laz::kVariableChunkSize;
    can_stream_ = laz::is_layered(params_) || fixed_pointwise;
    if (!have_table && !can_stream_) {
      error = laz::kMsgVariableNoTable;
      return false;
    }
    // Sequential reading ignores the table where it can, so a table that lies cannot hurt it.
    streaming_ = can_stream_ && (!have_table || !parallel_);
    if (streaming_) stream_ = std::make_unique<FileInput>(f_, data_start_, file_size_);
    // One thread gains nothing from decoding ahead and would copy every record once more.
    threads_ = parallel_ ? pool_threads() : 1;
    return true;
  }

  bool read(uint64_t max_points, std::vector<uint8_t>& out, uint64_t& n, std::string& error) override {
    n = 0;
    if (!failure_.empty()) {
      error = failure_;
      return false;
    }
    uint64_t want = std::min(max_points, total_ - delivered_);
    if (want == 0) {
      out.clear();
      return true;
    }
    out.clear();
    uint64_t filled = 0;
    if (pending_pos_ < pending_.size()) {  // what the previous call decoded beyond its request
      uint64_t take = std::min<uint64_t>((pending_.size() - pending_pos_) / rl_, want);
      out.insert(out.end(), pending_.begin() + static_cast<ptrdiff_t>(pending_pos_),
                 pending_.begin() + static_cast<ptrdiff_t>(pending_pos_ + take * rl_));
      pending_pos_ += take * rl_;
      filled = take;
    }
    // Chunks read one after another are decoded straight into `out`, chunks decoded ahead
    // copied from their slot; a chunk reaching past the request is split, its rest kept
    // (in `pending_` or its slot) for the next call.
    out.reserve(std::min(want, kReserveRecords) * rl_);
    while (filled < want) {
      size_t before = out.size();
      std::string e;
      if (!decode_next(want - filled, out, e)) {
        // The table lies after every chunk and was read whole, so the file is not cut
        // short: data that runs out early is damaged.
        if (e == laz::kMsgTruncated && !table_.empty()) e = laz::kMsgBadChunk;
        failure_ = e;
        error = e;
        return false;
      }
      filled += (out.size() - before) / rl_;
      if (filled > want) {
        size_t keep = static_cast<size_t>(want * rl_);
        pending_.assign(out.begin() + static_cast<ptrdiff_t>(keep), out.end());
        pending_pos_ = 0;
        out.resize(keep);
        filled = want;
      }
    }
    delivered_ += filled;
    n = filled;
    return true;
  }

 private:
  bool decode_next(uint64_t limit, std::vector<uint8_t>& dst, std::string& error) {
    uint64_t remaining = total_ - decoded_;
    if (remaining == 0) {
      error = laz::kMsgTruncated;
      return false;
    }
    if (streaming_) return decode_streamed(remaining, dst, error);
    if (next_chunk_ >= table_.size()) {
      error = laz::kMsgTruncated;
      return false;
    }
    return threads_ > 1 ? take_ahead(limit, dst, error) : decode_one(dst, error);
  }

  // A chunk found through the table that did not decode: false with the message, or true
  // when reading goes on without the table from where the chunk starts.
  bool chunk_failed(bool unread, std::string& error) {
    if (unread) {
      error = laz::kMsgTruncated;
      return false;
    }
    if (!can_stream_) {
      // Chunks found only through the table: whatever went wrong, the data does not fit it.
      error = laz::kMsgBadChunk;
      return false;
    }
    // The chunks before this one ended where the table says, so this one starts there.
    streaming_ = true;
    stream_ = std::make_unique<FileInput>(f_, table_[next_chunk_].start, file_size_);
    return true;
  }

  bool decode_one(std::vector<uint8_t>& dst, std::string& error) {
    const Chunk& c = table_[next_chunk_];
    const size_t base = dst.size();
    dst.resize(base + c.points * rl_);
    bool unread = false;
    std::string e;
    if (!laz::decode_table_chunk(zos::stream_descriptor(f_), c, params_, rl_, dst.data() + base, unread, e)) {
      dst.resize(base);
      return chunk_failed(unread, error);
    }
    ++next_chunk_;
    decoded_ += c.points;
    return true;
  }

  // Up to `limit` records of the next chunk, which the pool decoded ahead; a chunk reaching
  // past the request stays in its slot for the next call.
  bool take_ahead(uint64_t limit, std::vector<uint8_t>& dst, std::string& error) {
    if (!ahead_)
      ahead_ = std::make_unique<laz::ChunkAhead>(zos::stream_descriptor(f_), table_, params_, rl_, threads_);
    const laz::DecodedChunk& d = ahead_->wait_for(next_chunk_, std::min(limit, kReserveRecords) * rl_);
    if (d.thrown) std::rethrow_exception(d.thrown);
    if (!d.error.empty()) {
      const bool unread = d.unread;
      ahead_.reset();  // what it decoded beyond this chunk was found through a table that lied
      return chunk_failed(unread, error);
    }
    const Chunk& c = table_[next_chunk_];
    const uint64_t take = std::min(c.points - taken_, limit);
    const uint8_t* from = d.records.data() + taken_ * rl_;
    dst.insert(dst.end(), from, from + take * rl_);
    taken_ += take;
    decoded_ += take;
    if (taken_ == c.points) {
      ahead_->release(next_chunk_++);
      taken_ = 0;
    }
    return true;
  }

  // Threads the pool may run at once here: the arena's, or fewer under a global limit.
  static unsigned pool_threads() {
    const size_t arena = static_cast<size_t>(std::max(1, tbb::this_task_arena::max_concurrency()));
    const size_t allowed = tbb::global_control::active_value(tbb::global_control::max_allowed_parallelism);
    return static_cast<unsigned>(std::min(arena, allowed));
  }

  bool decode_streamed(uint64_t remaining, std::vector<uint8_t>& dst, std::string& error) {
    uint64_t got = 0;
    const size_t base = dst.size();
    if (laz::is_layered(params_)) {
      auto place = [&](uint64_t count) {
        dst.resize(base + count * rl_);
        return dst.data() + base;
      };
      if (!laz::decode_layered_chunk(*stream_, params_, rl_, remaining, place, got, error)) return false;
    } else {
      got = std::min<uint64_t>(params_.chunk_size, remaining);
      dst.resize(base + got * rl_);
      if (!laz::decode_pointwise_chunk(*stream_, params_, rl_, got, dst.data() + base, error)) return false;
    }
    decoded_ += got;
    return true;
  }

  std::FILE* f_;
  uint64_t base_, file_size_, data_start_, total_;
  uint16_t rl_;
  LazParams params_;
  bool parallel_;
  std::vector<Chunk> table_;
  size_t next_chunk_ = 0;
  unsigned threads_ = 1;
  uint64_t taken_ = 0;  // records of the next chunk already delivered
  std::unique_ptr<laz::ChunkAhead> ahead_;
  bool streaming_ = false, can_stream_ = false;
  std::unique_ptr<FileInput> stream_;
  std::vector<uint8_t> pending_;
  size_t pending_pos_ = 0;
  uint64_t delivered_ = 0, decoded_ = 0;
  std::string failure_;
};

}  // namespace

std::unique_ptr<LazReader> open_laz_reader(const std::string& path, uint64_t point_data_offset,
                                           uint64_t point_count, uint16_t record_length,
                                           const LazParams& params, bool parallel, std::string& error,
                                           FileWindow window) {
  if (record_length == 0 || !laz::check_items(params, record_length, error)) {
    if (error.empty()) error = laz::kMsgItemsLength;
    return nullptr;
  }
  std::string why;
  std::FILE* f = zos::open_reading_stream(path, why);
  if (!f) {
    error = laz::kMsgCannotRead;
    return nullptr;
  }
  const uint64_t outer = zos::query_open(zos::stream_descriptor(f)).size;
  const uint64_t base = std::min(window.offset, outer);
  const uint64_t size = std::min(window.length, outer - base);
  if (point_count > 0 && (point_data_offset > size || size - point_data_offset < 8)) {
    std::fclose(f);
    error = laz::kMsgTruncated;
    return nullptr;
  }
  auto reader = std::make_unique<Reader>(f, base, base + size, base + point_data_offset + 8, point_count,
                                         record_length, params, parallel);
  if (!reader->open(error)) return nullptr;
  return reader;
}

}  // namespace las
