// LAZ and LAS figures of point format 8 with extra bytes (RGBNIR and three extra bytes a
// point): the shared test file las_with_several_extra_byte_bloc.laz and a larger file of
// the same layout made from its records (copies shifted in X and time). For each: our
// one-thread decode against the reference reader's (laz-perf through node, from
// build/lazref), our read of the same records uncompressed against the reference
// reader's, and our one-thread encode. Runs are interleaved, ours and the reference's in
// turn, and the median is kept: the machine may be shared.
// Goals: decode and encode at least 1.2x the peer's speed, the LAS read at least 2x.
// Usage: laz_format8_bench [points of the larger file] (default 10000000).
// ZELPHAR_LAZREF and ZELPHAR_TESTDATA_DIR override where the reference reader and the
// test files are looked for.

#include <tbb/global_control.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "las/reader.h"
#include "las/writer.h"
#include "lazref_peer.h"
#include "os/folders.h"
#include "os/private_folder.h"
#include "zelphar/utf8.h"

namespace {

namespace fs = std::filesystem;

constexpr uint64_t kStep = 1'000'000;
constexpr int kRuns = 5;
constexpr double kCodecGoal = 1.2;
constexpr double kLasReadGoal = 2.0;
constexpr const char* kTestFile = "pdal/laz/las_with_several_extra_byte_bloc.laz";
constexpr double kCopyShiftUnits = 40000;  // beyond the test file's extent in X
constexpr double kCopyShiftSeconds = 10;

struct Records {
  las::Header header;
  std::vector<uint8_t> bytes;
  uint64_t count = 0;
};

bool read_records(const std::string& path, Records& out) {
  std::string error;
  auto r = las::Reader::open(path, false, error);
  if (!r) {
    std::fprintf(stderr, "%s: %s\n", path.c_str(), error.c_str());
    return false;
  }
  out.header = r->header();
  std::vector<uint8_t> buf;
  uint64_t n = 0;
  while (r->read(kStep, buf, n, error) && n > 0) {
    out.bytes.insert(out.bytes.end(), buf.begin(), buf.end());
    out.count += n;
  }
  if (!error.empty()) std::fprintf(stderr, "%s: %s\n", path.c_str(), error.c_str());
  return error.empty();
}

// `copies` copies of the records, each shifted beyond the one before in X and in time.
Records tiled(const Records& src, uint64_t copies) {
  Records out{src.header, {}, 0};
  const size_t rl = src.header.record_length;
  out.bytes.reserve(src.bytes.size() * copies);
  for (uint64_t c = 0; c < copies; ++c) {
    const size_t at = out.bytes.size();
    out.bytes.insert(out.bytes.end(), src.bytes.begin(), src.bytes.end());
    for (uint64_t i = 0; i < src.count; ++i) {
      uint8_t* rec = out.bytes.data() + at + i * rl;
      int32_t x;
      double t;
      std::memcpy(&x, rec, 4);
      std::memcpy(&t, rec + 22, 8);
      x += static_cast<int32_t>(kCopyShiftUnits * static_cast<double>(c));
      t += kCopyShiftSeconds * static_cast<double>(c);
      std::memcpy(rec, &x, 4);
      std::memcpy(rec + 22, &t, 8);
    }
    out.count += src.count;
  }
  out.header.point_count = out.count;
  out.header.max[0] += kCopyShiftUnits * out.header.scaling.scale[0] * static_cast<double>(copies - 1);
  return out;
}

// Writes the records, compressed or not, on one thread; seconds, or negative on failure.
double write_file(const std::string& path, const Records& r, bool compress) {
  tbb::global_control one(tbb::global_control::max_allowed_parallelism, 1);
  const auto t0 = std::chrono::steady_clock::now();
  std::string error;
  auto w = las::Writer::create(path, r.header, compress, error);
  if (!w || !w->write_records(r.bytes, r.count, error) || !w->close(error)) {
    std::fprintf(stderr, "%s: %s\n", path.c_str(), error.c_str());
    return -1;
  }
  return bench::seconds_since(t0);
}

// Reads every record on one thread, into the reader's chunks; seconds, or negative on failure.
double read_all(const std::string& path, uint64_t& checksum) {
  tbb::global_control one(tbb::global_control::max_allowed_parallelism, 1);
  const auto t0 = std::chrono::steady_clock::now();
  std::string error;
  auto r = las::Reader::open(path, false, error);
  if (!r) return -1;
  std::vector<uint8_t> buf;
  uint64_t n = 0;
  checksum = 0;
  while (r->read(kStep, buf, n, error) && n > 0)
    for (size_t k = 0; k < buf.size(); k += 64) checksum += buf[k];
  return error.empty() ? bench::seconds_since(t0) : -1;
}

struct Pair {
  double ours = -1, theirs = -1;
};

// Ours and the peer's in turn, kRuns times; the medians.
template <class Ours, class Theirs>
Pair interleaved(Ours&& ours, Theirs&& theirs) {
  std::vector<double> a, b;
  for (int i = 0; i < kRuns; ++i) {
    a.push_back(ours());
    b.push_back(theirs());
  }
  return {bench::median_of(a), bench::median_of(b)};
}

void print_pair(const char* what, const Pair& p, uint64_t n, double goal) {
  if (p.ours < 0 || p.theirs < 0) {
    std::printf("  %-34s failed\n", what);
    return;
  }
  std::printf(
      "  %-34s ours %7.3f s (%5.1f ns/point), reference %7.3f s  = %.2fx the reference's speed (goal >= "
      "%.1fx)\n",
      what, p.ours, p.ours * 1e9 / static_cast<double>(n), p.theirs, p.theirs / p.ours, goal);
}

// `given`: the LAZ file to decode, or empty for the one our encoder writes.
void bench_file(const char* label, const Records& r, const std::string& given, const fs::path& dir,
                const std::string& lazref) {
  const std::string las = zelphar::path_utf8(dir / "f8.las"), ours = zelphar::path_utf8(dir / "f8.laz");
  const std::string laz = given.empty() ? ours : given;
  std::vector<double> enc;
  for (int i = 0; i < kRuns; ++i) enc.push_back(write_file(ours, r, true));
  if (write_file(las, r, false) < 0) return;
  std::printf("%s: %llu points of %u bytes, LAS %.1f MB, LAZ %.1f MB\n", label,
              static_cast<unsigned long long>(r.count), r.header.record_length,
              fs::file_size(zelphar::utf8_path(las)) / 1e6, fs::file_size(zelphar::utf8_path(laz)) / 1e6);
  uint64_t sum_laz = 0, sum_las = 0;
  read_all(laz, sum_laz);  // from the page cache from here on
  read_all(las, sum_las);
  if (sum_laz != sum_las) std::printf("  WARNING: decoded records differ from the LAS file\n");
  if (lazref.empty()) {
    std::printf("  reference: %s\n", bench::lazref_missing_text());
  } else {
    print_pair(
        "LAZ decode, one thread",
        interleaved([&] { return read_all(laz, sum_laz); },
                    [&] { return bench::reference_decode_seconds(lazref, zelphar::path_utf8(dir), laz); }),
        r.count, kCodecGoal);
    print_pair(
        "LAS read, one thread",
        interleaved([&] { return read_all(las, sum_las); },
                    [&] { return bench::reference_las_read_seconds(lazref, zelphar::path_utf8(dir), las); }),
        r.count, kLasReadGoal);
  }
  const double e = bench::median_of(enc);
  std::printf(
      "  LAZ encode, one thread             ours %7.3f s (%5.1f ns/point); no peer writes LAZ here "
      "(laz-perf 0.0.7 cannot, LASzip is no Debian package)\n",
      e, e * 1e9 / static_cast<double>(r.count));
  fs::remove(zelphar::utf8_path(las));
  fs::remove(zelphar::utf8_path(ours));
}

}  // namespace

int main(int argc, char** argv) {
  const uint64_t n = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 10'000'000;
  const std::string src =
      zos::environment_variable("ZELPHAR_TESTDATA_DIR").value_or(ZELPHAR_TESTDATA_DIR) + "/las/" + kTestFile;
  Records test;
  if (!fs::exists(zelphar::utf8_path(src)) || !read_records(src, test) || test.count == 0) {
    std::printf("%s: not found or not readable (set ZELPHAR_TESTDATA_DIR)\n", src.c_str());
    return 1;
  }
  const std::optional<std::string> made =
      zos::create_unique_private_folder(zos::system_temp_folder(), "laz_format8_bench_");
  if (!made) return 1;
  const fs::path dir = zelphar::utf8_path(*made);
  const std::string lazref = bench::lazref_dir();
  std::string load;
  std::getline(std::ifstream("/proc/loadavg"), load);
  std::printf("load average before the run: %s (other work on the machine widens the spread)\n",
              load.c_str());
  bench_file("test file (as its writer compressed it)", test, src, dir, lazref);
  bench_file("larger file (compressed by ours)", tiled(test, (n + test.count - 1) / test.count), {}, dir,
             lazref);
  fs::remove_all(dir);
  return 0;
}
