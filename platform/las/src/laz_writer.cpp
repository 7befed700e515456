// Writing compressed point data: chunks of the writer's chunk size, compressed side by side
// on the thread pool and written in order, then the chunk table.

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include <cstdio>

#include "las/laz_codec.h"
#include "laz_chunk.h"
#include "laz_messages.h"
#include "os/files.h"

namespace las {
namespace {

// Also used when the parameters give a chunk size of 0 or ask for variable-sized chunks.
constexpr uint32_t kDefaultChunkPoints = 50000;
constexpr size_t kChunksPerBatch = 32;  // enough work for every core, little memory

// Writes the low bytes of v, lowest first, whatever the machine's own byte order: put_le(f,
// 0x1234, 4) writes 34 12 00 00. The count may be at most 8, the size of b.
bool put_le(std::FILE* f, uint64_t v, int bytes) {
  uint8_t b[8];
  for (int i = 0; i < bytes; ++i) b[i] = static_cast<uint8_t>(v >> (8 * i));
  return std::fwrite(b, 1, static_cast<size_t>(bytes), f) == static_cast<size_t>(bytes);
}

class Writer final : public LazWriter {
 public:
  Writer(std::FILE* f, uint16_t record_length, LazParams params, uint64_t data_start)
      : f_(f), rl_(record_length), params_(std::move(params)), data_start_(data_start) {
    // Variable size affects only the table, which then stores point counts too; the chunks
    // themselves are still cut at a fixed number of points.
    variable_ = params_.chunk_size == laz::kVariableChunkSize;
    chunk_points_ = (variable_ || params_.chunk_size == 0) ? kDefaultChunkPoints : params_.chunk_size;
  }

  bool write(std::span<const uint8_t> records, uint64_t n, std::string& error) override {
    if (failed_ || records.size() < n * rl_) {
      error = laz::kMsgCannotWrite;
      return false;
    }
    pending_.insert(pending_.end(), records.begin(), records.begin() + static_cast<ptrdiff_t>(n * rl_));
    uint64_t batch = uint64_t{chunk_points_} * kChunksPerBatch;
    // Waiting for a full batch gives flush() many chunks to encode side by side. At the default
    // chunk size that is 1,600,000 points.
    if (pending_.size() / rl_ >= batch) return flush(false, error);
    return true;
  }

  bool finish(std::string& error) override {
    if (failed_ || !flush(true, error)) {
      error = laz::kMsgCannotWrite;
      return false;
    }
    // Taken after the last chunk and before the table, because this is the position that goes into
    // the 8 bytes at data_start_.
    const int64_t table = zos::tell_stream(f_);
    std::vector<uint8_t> bytes;
    {
      laz::ArithEncoder enc(&bytes);
      laz::IntEncoder ic(&enc, 32, 2);
      uint32_t last_points = 0, last_bytes = 0;
      for (const auto& [points, size] : chunks_) {
        // Each value is coded against the one before it, starting from 0: sizes 900 and 950 go in
        // as (0, 900) and (900, 950). Context 0 serves point counts, context 1 byte sizes.
        if (variable_) ic.compress(static_cast<int32_t>(last_points), static_cast<int32_t>(points), 0);
        ic.compress(static_cast<int32_t>(last_bytes), static_cast<int32_t>(size), 1);
        last_points = points;
        last_bytes = size;
      }
      // Has to run before bytes is written out, since the encoder holds back its last bytes until
      // then.
      enc.done();
    }
    bool ok = table >= 0 && put_le(f_, 0, 4) && put_le(f_, chunks_.size(), 4) &&
              std::fwrite(bytes.data(), 1, bytes.size(), f_) == bytes.size();
    const int64_t end = zos::tell_stream(f_);
    // Fills the placeholder left by create_laz_writer(), then returns to the end so that whatever
    // the caller writes next follows the table.
    ok = ok && end >= 0 && zos::seek_stream(f_, data_start_) && put_le(f_, static_cast<uint64_t>(table), 8) &&
         zos::seek_stream(f_, static_cast<uint64_t>(end));
    if (!ok) {
      failed_ = true;
      error = laz::kMsgCannotWrite;
      return false;
    }
    return true;
  }

 private:
  // Compresses and writes the pending whole chunks (and, at the end, the last part).
  bool flush(bool last, std::string& error) {
    uint64_t have = pending_.size() / rl_;
    // With 120,000 records pending and chunks of 50,000, whole is 2. The count is 2 in mid-stream
    // and 3 at the end, where the last chunk takes the remaining 20,000.
    uint64_t whole = have / chunk_points_;
    uint64_t count = whole + ((last && have % chunk_points_) ? 1 : 0);
    if (count == 0) return true;
    std::vector<std::vector<uint8_t>> out(count);
    auto encode = [&](size_t i) {
      uint64_t first = i * chunk_points_;
      uint64_t n = std::min<uint64_t>(chunk_points_, have - first);
      // Tasks only read pending_ and each fills its own out[i], so no lock is needed.
      laz::encode_chunk(params_, rl_, pending_.data() + first * rl_, n, out[i]);
    };
    tbb::parallel_for(tbb::blocked_range<size_t>(0, count, 1), [&](const tbb::blocked_range<size_t>& r) {
      for (size_t i = r.begin(); i != r.end(); ++i) encode(i);
    });
    for (size_t i = 0; i < count; ++i) {
      if (std::fwrite(out[i].data(), 1, out[i].size(), f_) != out[i].size()) {
        // Part of a chunk may already be in the file, so write() and finish() refuse from here on.
        failed_ = true;
        error = laz::kMsgCannotWrite;
        return false;
      }
      uint64_t first = i * chunk_points_;
      chunks_.emplace_back(static_cast<uint32_t>(std::min<uint64_t>(chunk_points_, have - first)),
                           static_cast<uint32_t>(out[i].size()));
    }
    // In mid-stream the records short of a whole chunk stay at the front of pending_ and begin the
    // next chunk.
    uint64_t used = std::min(have, count * chunk_points_);
    pending_.erase(pending_.begin(), pending_.begin() + static_cast<ptrdiff_t>(used * rl_));
    return true;
  }

  std::FILE* f_;
  uint16_t rl_;
  LazParams params_;
  uint64_t data_start_;
  bool variable_ = false, failed_ = false;
  uint32_t chunk_points_ = kDefaultChunkPoints;
  std::vector<uint8_t> pending_;
  std::vector<std::pair<uint32_t, uint32_t>> chunks_;  // points, bytes
};

}  // namespace

// The stream must stand where the point data begins. That position is kept, and 8 zero bytes are
// written there to hold the table's position until finish() knows it.
std::unique_ptr<LazWriter> create_laz_writer(std::FILE* file, uint16_t record_length, const LazParams& params,
                                             std::string& error) {
  if (!laz::check_items(params, record_length, error)) return nullptr;
  const int64_t start = file ? zos::tell_stream(file) : -1;
  if (start < 0 || !put_le(file, 0, 8)) {
    error = laz::kMsgCannotWrite;
    return nullptr;
  }
  return std::make_unique<Writer>(file, record_length, params, static_cast<uint64_t>(start));
}

}  // namespace las
