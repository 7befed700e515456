// Parallel reading decodes chunks ahead of the caller: whatever the request sizes and
// however many threads the pool has, the records come out as one thread decodes them;
// damage far into the file is met where sequential reading meets it; a reader dropped
// while chunks are still being decoded ahead leaves nothing running on freed memory;
// readers sharing one thread's item coders do not see each other's models.

#include <tbb/global_control.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <optional>
#include <vector>

#include "../src/laz_arith.h"
#include "laz_test_support.h"

namespace {

namespace fs = std::filesystem;

// Small chunks, so that one file has several times as many chunks as the window ahead
// holds on any machine and every slot is reused.
constexpr uint32_t kChunkPoints = 700;
constexpr uint64_t kPoints = 200 * kChunkPoints + 123;

struct Sample {
  std::string path;
  laztest::LasFile las;
  std::vector<uint8_t> records;
  std::vector<uint8_t> bytes;
  uint64_t table = 0;
};

Sample make_sample(const std::string& dir, uint8_t format, uint32_t seed = 0) {
  Sample s;
  const uint16_t record_length = format >= 6 ? 36 : 34;  // formats 7 and 3
  std::vector<uint8_t> header = laztest::las_header(format, record_length, kPoints);
  auto f = laztest::parse_las(header);
  las::LazParams params;
  std::string error;
  EXPECT_TRUE(las::default_laz_params(format, record_length, params, error)) << error;
  params.chunk_size = kChunkPoints;
  s.records = laztest::synthetic_records(format, record_length, kPoints, 5 + format + 100 * seed);
  s.path = dir + "/pf" + std::to_string(format) + "_" + std::to_string(seed) + ".laz";
  EXPECT_TRUE(laztest::compress_records(s.path, laztest::laz_prefix(header, *f, params), s.records,
                                        record_length, params, error))
      << error;
  s.bytes = laztest::read_file(s.path);
  s.las = *laztest::parse_las(s.bytes);
  s.table = laztest::le(s.bytes, s.las.point_data_offset, 8);
  return s;
}

// Everything one reader gives for requests of `step` records: the records, and the
// message and the number of records delivered before it when a read failed.
struct Outcome {
  std::vector<uint8_t> records;
  std::string error;
  bool operator==(const Outcome&) const = default;
};

Outcome read_in_steps(const std::string& path, const laztest::LasFile& f, bool parallel, uint64_t step) {
  Outcome o;
  auto reader = las::open_laz_reader(path, f.point_data_offset, f.point_count, f.record_length, *f.laz,
                                     parallel, o.error);
  if (!reader) return o;
  std::vector<uint8_t> chunk;
  uint64_t n = 0, total = 0;
  while (total < f.point_count) {
    if (!reader->read(step, chunk, n, o.error)) {
      std::string again;  // errors are sticky
      EXPECT_FALSE(reader->read(step, chunk, n, again));
      EXPECT_EQ(again, o.error);
      return o;
    }
    if (n == 0 || n > step || chunk.size() != n * f.record_length) {
      o.error = "bad read of " + std::to_string(n) + " records";
      return o;
    }
    o.records.insert(o.records.end(), chunk.begin(), chunk.end());
    total += n;
  }
  if (!reader->read(step, chunk, n, o.error) || n != 0) o.error = "records past the end";
  return o;
}

TEST(LazAhead, AnyRequestSizesAndThreadCountsGiveTheRecords) {
  std::string dir = laztest::make_temp_dir();
  ASSERT_FALSE(dir.empty());
  const uint64_t steps[] = {1, 333, kChunkPoints, kChunkPoints + 1, 5000, kPoints - 1, UINT64_MAX};
  for (uint8_t format : {3, 7}) {
    Sample s = make_sample(dir, format);
    for (size_t threads : {size_t{0}, size_t{1}, size_t{2}}) {
      std::optional<tbb::global_control> limit;  // 0: the whole machine
      if (threads) limit.emplace(tbb::global_control::max_allowed_parallelism, threads);
      for (uint64_t step : steps) {
        SCOPED_TRACE("point format " + std::to_string(format) + ", " + std::to_string(threads) +
                     " threads, requests of " + std::to_string(step));
        Outcome o = read_in_steps(s.path, s.las, true, step);
        EXPECT_EQ(o.error, "");
        EXPECT_TRUE(o.records == s.records);
      }
    }
  }
  fs::remove_all(dir);
}

// Rewrites the chunk table with chunk `k` made one byte longer and chunk k + 1 one byte
// shorter: the table stays whole but lies from chunk k on.
std::vector<uint8_t> table_shifted_at(const Sample& s, size_t k) {
  const uint64_t n = laztest::le(s.bytes, s.table + 4, 4);
  las::laz::ByteInput in(s.bytes.data() + s.table + 8, s.bytes.size() - s.table - 8);
  las::laz::ArithDecoder dec;
  dec.init(&in);
  las::laz::IntDecoder ic(&dec, 32, 2);
  std::vector<int32_t> sizes(n);
  int32_t last = 0;
  for (auto& b : sizes) b = last = ic.decompress(last, 1);
  sizes[k] += 1;
  sizes[k + 1] -= 1;
  std::vector<uint8_t> coded;
  {
    las::laz::ArithEncoder enc(&coded);
    las::laz::IntEncoder ie(&enc, 32, 2);
    last = 0;
    for (int32_t b : sizes) {
      ie.compress(last, b, 1);
      last = b;
    }
    enc.done();
  }
  std::vector<uint8_t> out(s.bytes.begin(), s.bytes.begin() + static_cast<ptrdiff_t>(s.table + 8));
  out.insert(out.end(), coded.begin(), coded.end());
  return out;
}

TEST(LazAhead, DamageFarIntoTheFileIsMetAsSequentialReadingMeetsIt) {
  std::string dir = laztest::make_temp_dir();
  ASSERT_FALSE(dir.empty());
  const std::string damaged = dir + "/damaged.laz";
  for (uint8_t format : {3, 7}) {
    Sample s = make_sample(dir, format);
    // The chunks are intact and only the table lies: the reader reads on without it from
    // the first chunk that does not end where the table says, while the chunks past it are
    // being decoded ahead, and still gives every record.
    laztest::write_file(damaged, table_shifted_at(s, 150));
    for (uint64_t step : {uint64_t{1000}, uint64_t{30 * kChunkPoints}, UINT64_MAX}) {
      SCOPED_TRACE("table lies, point format " + std::to_string(format) + ", requests of " +
                   std::to_string(step));
      Outcome o = read_in_steps(damaged, s.las, true, step);
      EXPECT_EQ(o.error, "");
      EXPECT_TRUE(o.records == s.records);
    }
    // Bytes overwritten inside a chunk: whatever that decodes to, parallel reading gives
    // what sequential reading gives, record for record, and fails at the same read.
    std::vector<uint8_t> bytes = s.bytes;
    const uint64_t data = s.las.point_data_offset + 8;
    const uint64_t middle = data + (s.table - data) * 3 / 4;
    for (uint64_t i = middle; i < middle + 200; ++i) bytes[i] = static_cast<uint8_t>(i * 131 + 7);
    laztest::write_file(damaged, bytes);
    for (uint64_t step : {uint64_t{1000}, UINT64_MAX}) {
      SCOPED_TRACE("chunk overwritten, point format " + std::to_string(format) + ", requests of " +
                   std::to_string(step));
      Outcome parallel = read_in_steps(damaged, s.las, true, step);
      Outcome sequential = read_in_steps(damaged, s.las, false, step);
      EXPECT_EQ(parallel.error, sequential.error);
      EXPECT_TRUE(parallel.records == sequential.records);
      // The damage lies three quarters into the chunks: what comes before it is intact.
      const size_t intact = static_cast<size_t>(kPoints * 7 / 10) * s.las.record_length;
      if (step == 1000) {
        ASSERT_GE(parallel.records.size(), intact);
      }
      const size_t compared = std::min(intact, parallel.records.size());
      EXPECT_TRUE(std::equal(s.records.begin(), s.records.begin() + static_cast<ptrdiff_t>(compared),
                             parallel.records.begin()));
    }
  }
  fs::remove_all(dir);
}

TEST(LazAhead, ReaderDroppedWhileDecodingAheadIsSafe) {
  std::string dir = laztest::make_temp_dir();
  ASSERT_FALSE(dir.empty());
  Sample s = make_sample(dir, 7);
  const laztest::LasFile& f = s.las;
  const size_t rl = f.record_length;
  // After no read, after the first record, and midway; each time the window ahead is
  // being decoded on the pool when the reader goes.
  for (uint64_t before : {uint64_t{0}, uint64_t{1}, kPoints / 2}) {
    SCOPED_TRACE("dropped after " + std::to_string(before) + " records");
    for (int round = 0; round < 20; ++round) {
      std::string error;
      auto reader = las::open_laz_reader(s.path, f.point_data_offset, f.point_count, f.record_length, *f.laz,
                                         true, error);
      ASSERT_TRUE(reader) << error;
      std::vector<uint8_t> chunk;
      uint64_t n = 0, total = 0;
      while (total < before) {
        ASSERT_TRUE(reader->read(before - total, chunk, n, error)) << error;
        ASSERT_TRUE(
            std::equal(chunk.begin(), chunk.end(), s.records.begin() + static_cast<ptrdiff_t>(total * rl)));
        total += n;
      }
    }
  }
  fs::remove_all(dir);
}

TEST(LazAhead, ReadersTakingTurnsOnOneThreadEachGiveTheirRecords) {
  // The item coders are kept by each thread and shared by every reader on it: readers of
  // the same items and of other items, taking turns chunk by chunk, must not see each
  // other's models.
  std::string dir = laztest::make_temp_dir();
  ASSERT_FALSE(dir.empty());
  const tbb::global_control one(tbb::global_control::max_allowed_parallelism, 1);
  const Sample samples[] = {make_sample(dir, 7), make_sample(dir, 7, 1), make_sample(dir, 3),
                            make_sample(dir, 3, 1)};
  struct Turn {
    const Sample* sample;
    bool parallel;  // on one thread: chunks found through the table, decoded on this thread
    std::unique_ptr<las::LazReader> reader;
    std::vector<uint8_t> records;
  };
  std::vector<Turn> turns;
  for (bool parallel : {false, true})
    for (const Sample& s : samples) turns.push_back({&s, parallel, nullptr, {}});
  std::string error;
  for (Turn& t : turns) {
    const laztest::LasFile& f = t.sample->las;
    t.reader = las::open_laz_reader(t.sample->path, f.point_data_offset, f.point_count, f.record_length,
                                    *f.laz, t.parallel, error);
    ASSERT_TRUE(t.reader) << error;
  }
  for (bool more = true; more;) {
    more = false;
    for (Turn& t : turns) {
      if (t.records.size() == t.sample->records.size()) continue;
      std::vector<uint8_t> chunk;
      uint64_t n = 0;
      ASSERT_TRUE(t.reader->read(kChunkPoints, chunk, n, error)) << error;
      ASSERT_GT(n, 0u);
      t.records.insert(t.records.end(), chunk.begin(), chunk.end());
      more = true;
    }
  }
  for (const Turn& t : turns)
    EXPECT_TRUE(t.records == t.sample->records) << t.sample->path << (t.parallel ? ", parallel" : "");
  turns.clear();
  fs::remove_all(dir);
}

}  // namespace
