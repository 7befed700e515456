// What our writer compresses decodes to the same records in our reader and in the
// independent reference reader (tools/lazref, Node.js over laz-perf).

#include <filesystem>

#include "laz_test_support.h"

namespace {

namespace fs = std::filesystem;

struct Written {
  std::string name;
  std::string sha;  // of the source records
  uint64_t count;
};

// The reference reader, installed into build/lazref as its README says.
std::string lazref_dir() {
  if (const char* env = std::getenv("ZELPHAR_LAZREF")) return env;
  return std::string(ZELPHAR_SOURCE_DIR) + "/build/lazref";
}

// Runs the reference over every file of `dir`; its manifest, or an error text.
bool run_reference(const std::string& dir, laztest::Json& manifest, std::string& error) {
  if (std::system("node --version > /dev/null 2>&1") != 0) {
    error = "node is not installed: the reference reader cannot run";
    return false;
  }
  std::string tool = lazref_dir();
  if (!fs::exists(tool + "/batch.js") || !fs::exists(tool + "/node_modules/laz-perf")) {
    error = "the reference reader is not installed in " + tool +
            " (cp -r ../shared/tools/lazref build/lazref && (cd build/lazref && npm ci))";
    return false;
  }
  std::string out = dir + "/reference.json";
  std::string cmd =
      "node '" + tool + "/batch.js' '" + dir + "' '" + out + "' > '" + dir + "/reference.log' 2>&1";
  if (std::system(cmd.c_str()) != 0) {
    error = "the reference reader failed: " + cmd;
    return false;
  }
  std::ifstream in(out);
  std::stringstream ss;
  ss << in.rdbuf();
  std::string text = ss.str();
  manifest = laztest::JsonParser(text).parse();
  return true;
}

class LazRoundTrip : public testing::Test {
 protected:
  void SetUp() override {
    dir_ = laztest::make_temp_dir();
    ASSERT_FALSE(dir_.empty());
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Compresses records, checks our reader gets them back, and keeps the file for the reference.
  void write_and_check(const std::string& name, const std::vector<uint8_t>& header_source,
                       const laztest::LasFile& f, const std::vector<uint8_t>& records, las::LazParams p) {
    SCOPED_TRACE(name);
    std::string error;
    std::string path = dir_ + "/" + name + ".laz";
    ASSERT_TRUE(laztest::compress_records(path, laztest::laz_prefix(header_source, f, p), records,
                                          f.record_length, p, error))
        << error;
    auto g = laztest::parse_las(laztest::read_file(path));
    ASSERT_TRUE(g && g->laz);
    for (bool parallel : {true, false}) {
      std::vector<uint8_t> back;
      ASSERT_TRUE(laztest::decode_all(path, *g, parallel, back, error, 77777)) << error;
      ASSERT_EQ(back.size(), records.size());
      EXPECT_TRUE(back == records) << (parallel ? "parallel" : "sequential");
    }
    written_.push_back({name + ".laz", laztest::Sha256::of(records), records.size() / f.record_length});
  }

  // Every file written so far decodes in the reference to the records it came from.
  void expect_reference_agrees() {
#ifdef _WIN32
    GTEST_SKIP() << "the reference reader (Node.js over laz-perf) runs on the Linux build only";
#endif
    laztest::Json manifest;
    std::string error;
    if (!run_reference(dir_, manifest, error)) {
      ADD_FAILURE() << error;
      return;
    }
    for (const Written& w : written_) {
      const laztest::Json* e = manifest.get(w.name);
      if (!e) {
        ADD_FAILURE() << w.name << " is missing from the reference's results";
        continue;
      }
      if (e->get("error")) {
        ADD_FAILURE() << w.name << ": " << e->get("error")->str();
        continue;
      }
      EXPECT_EQ(static_cast<uint64_t>(e->get("decoded")->num()), w.count) << w.name;
      EXPECT_EQ(e->get("sha256Records")->str(), w.sha) << w.name;
    }
  }

  std::string dir_;
  std::vector<Written> written_;
};

TEST_F(LazRoundTrip, SyntheticPointsOfEveryWritableFormat) {
  struct Case {
    uint8_t format;
    uint16_t extra;
    uint64_t points;
    uint32_t chunk_size;
  };
  const Case cases[] = {
      {0, 0, 120001, 50000},                            // three chunks, the last of one point
      {1, 0, 50000, 50000},                             // exactly one chunk
      {2, 0, 1, 50000},                                 // a single raw point
      {3, 5, 30000, 1000},                              // many small chunks with extra bytes
      {6, 0, 120000, 50000},     {7, 0, 60000, 50000},  // scanner channels switch within chunks
      {7, 3, 2500, 0xFFFFFFFFu}, {8, 2, 40000, 7000},
  };
  for (const Case& c : cases) {
    const uint16_t base[] = {20, 28, 26, 34, 57, 63, 30, 36, 38};
    uint16_t rl = static_cast<uint16_t>(base[c.format] + c.extra);
    std::vector<uint8_t> header = laztest::las_header(c.format, rl, c.points);
    auto f = laztest::parse_las(header);
    ASSERT_TRUE(f);
    las::LazParams p;
    std::string error;
    ASSERT_TRUE(las::default_laz_params(c.format, rl, p, error)) << error;
    p.chunk_size = c.chunk_size;
    auto records = laztest::synthetic_records(c.format, rl, c.points, c.format * 31 + c.extra);
    write_and_check("synthetic_pf" + std::to_string(c.format) + "_x" + std::to_string(c.extra) + "_n" +
                        std::to_string(c.points),
                    header, *f, records, p);
  }
  expect_reference_agrees();
}

TEST_F(LazRoundTrip, EveryTestdataFileReencodes) {
  size_t files = 0;
  for (const auto& entry : fs::recursive_directory_iterator(std::string(ZELPHAR_TESTDATA_DIR) + "/las")) {
    std::string ext = entry.path().extension().string();
    if (!entry.is_regular_file() || (ext != ".las" && ext != ".laz")) continue;
    std::string path = entry.path().string();
    auto bytes = laztest::read_file(path);
    auto f = laztest::parse_las(bytes);
    if (!f || f->point_count == 0) continue;
    uint8_t pf = f->point_format;
    if (pf > 10 || pf == 4 || pf == 5 || pf == 9 || pf == 10) continue;
    std::vector<uint8_t> records;
    std::string error;
    if (f->compressed) {
      if (!f->laz || !laztest::decode_all(path, *f, true, records, error)) continue;
    } else {
      uint64_t size = f->point_count * f->record_length;
      if (f->point_data_offset + size > bytes.size()) continue;  // deliberately truncated files
      records.assign(bytes.begin() + f->point_data_offset,
                     bytes.begin() + static_cast<ptrdiff_t>(f->point_data_offset + size));
    }
    las::LazParams p;
    if (!las::default_laz_params(pf, f->record_length, p, error)) continue;
    std::string name = fs::relative(entry.path(), std::string(ZELPHAR_TESTDATA_DIR) + "/las").string();
    for (char& ch : name)
      if (ch == '/' || ch == '\\' || ch == '.') ch = '_';
    write_and_check(name, bytes, *f, records, p);
    ++files;
  }
  EXPECT_GE(files, 80u);
  expect_reference_agrees();
}

TEST_F(LazRoundTrip, AttributesAfterScannerChannelSwitches) {
  // Colour, near infrared and extra bytes of the points after a scanner-channel switch
  // (to a new channel and back to one seen before) depend on how each attribute's
  // per-channel context starts; the reference must read them as we wrote them. Large
  // enough for the adaptive models to diverge if the contexts differed.
  struct Case {
    uint8_t format;
    uint16_t extra;
  };
  const Case cases[] = {{6, 4}, {7, 0}, {7, 3}, {8, 0}, {8, 2}};
  for (const Case& c : cases) {
    const uint16_t base[] = {0, 0, 0, 0, 0, 0, 30, 36, 38};
    uint16_t rl = static_cast<uint16_t>(base[c.format] + c.extra);
    std::vector<uint8_t> header = laztest::las_header(c.format, rl, 20000);
    auto f = laztest::parse_las(header);
    ASSERT_TRUE(f);
    las::LazParams p;
    std::string error;
    ASSERT_TRUE(las::default_laz_params(c.format, rl, p, error)) << error;
    write_and_check("channels_pf" + std::to_string(c.format) + "_x" + std::to_string(c.extra), header, *f,
                    laztest::synthetic_records(c.format, rl, 20000, 5 + c.format + c.extra), p);
  }
  expect_reference_agrees();
}

TEST_F(LazRoundTrip, SameFileHoweverTheRecordsAreHandedOver) {
  // The writer compresses a batch of chunks at a time: records handed over one by one, in
  // pieces that straddle chunks and batches, or all at once must give the same bytes.
  // A chunk of 1000 points makes a batch 32,000 points; the last chunk is partial.
  for (const uint8_t format : {uint8_t{1}, uint8_t{7}}) {
    const uint16_t rl = format == 1 ? 28 : 36;
    const uint64_t n = 70'501;
    std::vector<uint8_t> header = laztest::las_header(format, rl, n);
    auto f = laztest::parse_las(header);
    ASSERT_TRUE(f);
    las::LazParams p;
    std::string error;
    ASSERT_TRUE(las::default_laz_params(format, rl, p, error)) << error;
    p.chunk_size = 1000;
    const std::vector<uint8_t> records = laztest::synthetic_records(format, rl, n, 11 + format);
    const std::string name = "pieces_pf" + std::to_string(format);
    write_and_check(name, header, *f, records, p);  // all at once
    const std::vector<uint8_t> whole = laztest::read_file(dir_ + "/" + name + ".laz");
    for (const uint64_t step : {uint64_t{1}, uint64_t{999}, uint64_t{32'000}, uint64_t{33'333}}) {
      SCOPED_TRACE(testing::Message() << "format " << int{format} << ", pieces of " << step);
      const std::string path = dir_ + "/pieces.tmp";
      ASSERT_TRUE(
          laztest::compress_records(path, laztest::laz_prefix(header, *f, p), records, rl, p, error, step))
          << error;
      EXPECT_TRUE(laztest::read_file(path) == whole);
      fs::remove(path);
    }
  }
  expect_reference_agrees();
}

}  // namespace
