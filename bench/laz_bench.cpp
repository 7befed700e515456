// LAZ codec figures on a 20-million-point airborne-like file of point format 3 and of
// point format 7, made in a temporary folder: decode time on one thread, on all cores and
// on 8 threads, our uncompressed read of the same records, the program's whole load
// (LAS layer and point loader) of the LAZ file against the LAS file on one thread, the
// reference reader's decode (laz-perf through node, from build/lazref; interleaved with ours,
// medians), encode time on all cores and on one thread; then
// the compressed size of shared test files re-encoded by ours against what their own
// writers made. Each time is the best of a few runs: the machine may be shared.
// Goals: one-thread decode within 6x of the one-thread uncompressed read; all cores at
// least 5x faster than one thread (on 8 cores or more); size no larger than the other writer's.
// Usage: laz_bench [points] (default 20000000). ZELPHAR_LAZREF and ZELPHAR_TESTDATA_DIR
// override where the reference reader and the test files are looked for.

#include <stdlib.h>
#include <tbb/global_control.h>
#include <tbb/task_arena.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "las/reader.h"
#include "las/writer.h"
#include "lazref_peer.h"
#include "os/folders.h"
#include "os/private_folder.h"
#include "synthetic_las.h"
#include "zelphar/las_io.h"
#include "zelphar/utf8.h"

namespace {

namespace fs = std::filesystem;

constexpr uint64_t kStep = 1'000'000;
constexpr double kDecodeGoal = 6.0;
constexpr double kParallelGoal = 5.0;
constexpr unsigned kParallelGoalCores = 8;
constexpr int kRuns = 3;
const char* const kSizeFiles[] = {"laspy/autzen_trim.laz", "lidR/Topography.laz",
                                  "pdal/copc/lone-star.copc.laz",
                                  "pdal/laz/las_with_several_extra_byte_bloc.laz", "rlas/las14_prf6.laz"};

// Scan lines across a gently rolling surface: what an airborne scanner records, so that
// the coders see realistic differences between neighbours.
void fill(uint8_t* rec, const las::RecordLayout& l, uint64_t i, uint64_t& state) {
  state = state * 6364136223846793005ULL + 1442695040888963407ULL;
  const uint32_t r = static_cast<uint32_t>(state >> 32);
  const uint64_t pulse = i / 2;  // two returns a pulse on average
  const uint64_t line = pulse / 4000, along = pulse % 4000;
  const double x = (line % 2 ? 4000.0 - along : along) * 0.25 + (r % 7) * 0.01;
  const double y = line * 0.5 + (r >> 3) % 11 * 0.01;
  const double ground = 20.0 * std::sin(x / 150.0) + 10.0 * std::cos(y / 90.0);
  const bool first = i % 2 == 0;
  const double z = ground + (first && r % 3 == 0 ? 5.0 + (r >> 5) % 1000 * 0.01 : 0.0);
  const int32_t xyz[3] = {static_cast<int32_t>(x * 1000), static_cast<int32_t>(y * 1000),
                          static_cast<int32_t>(z * 1000)};
  std::memcpy(rec, xyz, 12);
  const uint16_t intensity = static_cast<uint16_t>(200 + (r >> 8) % 300);
  std::memcpy(rec + 12, &intensity, 2);
  const uint8_t ret = first ? 1 : 2, returns = 2;
  const uint8_t cls = z - ground > 1 ? 5 : 2;
  if (l.format >= 6) {
    rec[14] = static_cast<uint8_t>(ret | (returns << 4));
    rec[15] = static_cast<uint8_t>((line % 2) << 6 | ((pulse / 50000) % 2) << 4);  // direction, channel
    rec[16] = cls;
  } else {
    rec[14] = static_cast<uint8_t>(ret | (returns << 3) | (line % 2) << 6);
    rec[15] = cls;
  }
  const double t = 400000.0 + pulse * 5e-6;
  std::memcpy(rec + l.gps_time, &t, 8);
  const uint16_t grey = static_cast<uint16_t>((128 + ground * 3 + (r >> 12) % 16) * 256);
  const uint16_t rgb[3] = {grey, static_cast<uint16_t>(grey + 512), static_cast<uint16_t>(grey - 256)};
  std::memcpy(rec + l.rgb, rgb, 6);
}

bool make_file(const std::string& path, uint8_t format, uint64_t n, bool compress, double& seconds) {
  las::Header h = las::default_header(format, format >= 6 ? 4 : 2);
  h.scaling.scale[0] = h.scaling.scale[1] = h.scaling.scale[2] = 0.001;
  const auto t0 = std::chrono::steady_clock::now();
  uint64_t state = 7;
  const bool ok = bench::write_las_records(
      path, h, compress, n,
      [&](uint8_t* rec, const las::RecordLayout& l, uint64_t i) { fill(rec, l, i, state); });
  seconds = bench::seconds_since(t0);
  return ok;
}

// Reads every record; the seconds taken, or a negative value on failure.
double read_all(const std::string& path, bool parallel, uint64_t& checksum) {
  const auto t0 = std::chrono::steady_clock::now();
  std::string error;
  auto r = las::Reader::open(path, parallel, error);
  if (!r) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return -1;
  }
  std::vector<uint8_t> buf;
  uint64_t n = 0;
  checksum = 0;
  while (r->read(kStep, buf, n, error) && n > 0)
    for (size_t k = 0; k < buf.size(); k += 64) checksum += buf[k];
  if (!error.empty()) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return -1;
  }
  return bench::seconds_since(t0);
}

// The best of kRuns runs of `run` (seconds, negative on failure).
template <class Run>
double best_of(Run&& run) {
  double best = -1;
  for (int i = 0; i < kRuns; ++i) {
    const double t = run();
    if (t < 0) return -1;
    if (best < 0 || t < best) best = t;
  }
  return best;
}

// The program's whole load of every point on one thread; seconds, or negative on failure.
double load_one_thread(const std::string& path) {
  tbb::global_control one(tbb::global_control::max_allowed_parallelism, 1);
  const auto t0 = std::chrono::steady_clock::now();
  auto cloud = zelphar::load_las(zelphar::utf8_path(path), 1, zelphar::LoadLimits{UINT64_MAX, UINT64_MAX},
                                 zelphar::no_progress());
  if (!cloud) {
    std::fprintf(stderr, "%s\n", zelphar::load_error_text(cloud.err()).c_str());
    return -1;
  }
  return bench::seconds_since(t0);
}

// The shared test files: the environment's folder, else the one the build was configured with.
std::string testdata_dir() {
  return zos::environment_variable("ZELPHAR_TESTDATA_DIR").value_or(ZELPHAR_TESTDATA_DIR);
}

// Writes the records of `las` compressed on one thread; seconds, or negative on failure.
double one_thread_encode(const std::string& las, const fs::path& dir) {
  std::string error;
  auto r = las::Reader::open(las, false, error);
  if (!r) return -1;
  std::vector<uint8_t> all, buf;
  uint64_t n = 0, total = 0;
  while (r->read(kStep, buf, n, error) && n > 0) {
    all.insert(all.end(), buf.begin(), buf.end());
    total += n;
  }
  const std::string out = zelphar::path_utf8(dir / "encoded.laz");
  tbb::global_control one(tbb::global_control::max_allowed_parallelism, 1);
  const double t = best_of([&] {
    const auto t0 = std::chrono::steady_clock::now();
    auto w = las::Writer::create(out, r->header(), true, error);
    if (!w || !w->write_records(all, total, error) || !w->close(error)) return -1.0;
    return bench::seconds_since(t0);
  });
  fs::remove(zelphar::utf8_path(out));
  return t;
}

void bench_format(uint8_t format, uint64_t n, const fs::path& dir, const std::string& lazref) {
  const std::string las =
      zelphar::path_utf8(dir / zelphar::utf8_path("pf" + std::to_string(format) + ".las"));
  const std::string laz =
      zelphar::path_utf8(dir / zelphar::utf8_path("pf" + std::to_string(format) + ".laz"));
  double encode = 0, plain = 0;
  if (!make_file(las, format, n, false, plain) || !make_file(laz, format, n, true, encode)) return;
  uint64_t sum_las = 0, sum_one = 0, sum_all = 0, sum_8 = 0;
  read_all(las, false, sum_las);  // both read from the page cache
  read_all(laz, false, sum_one);
  const double t_las = best_of([&] { return read_all(las, false, sum_las); });
  const double t_one = best_of([&] { return read_all(laz, false, sum_one); });
  const double t_all = best_of([&] { return read_all(laz, true, sum_all); });
  const unsigned cores = static_cast<unsigned>(tbb::this_task_arena::max_concurrency());
  double t_8 = -1;
  {
    tbb::global_control eight(tbb::global_control::max_allowed_parallelism, kParallelGoalCores);
    t_8 = best_of([&] { return read_all(laz, true, sum_8); });
  }
  const double load_las = best_of([&] { return load_one_thread(las); });
  const double load_laz = best_of([&] { return load_one_thread(laz); });
  if (t_las < 0 || t_one < 0 || t_all < 0 || t_8 < 0) return;
  if (sum_las != sum_one || sum_las != sum_all || sum_las != sum_8)
    std::printf("  WARNING: decoded records differ from the LAS file\n");
  std::printf("point format %u: %llu points, LAS %.0f MB, LAZ %.0f MB (%.2f bytes/point)\n", format,
              static_cast<unsigned long long>(n), fs::file_size(zelphar::utf8_path(las)) / 1e6,
              fs::file_size(zelphar::utf8_path(laz)) / 1e6,
              static_cast<double>(fs::file_size(zelphar::utf8_path(laz))) / static_cast<double>(n));
  std::printf("  uncompressed read, one thread  %7.3f s\n", t_las);
  std::printf(
      "  LAZ decode, one thread         %7.3f s  = %.2fx the uncompressed read (goal <= %.0fx), %.0f "
      "ns/point\n",
      t_one, t_one / t_las, kDecodeGoal, t_one * 1e9 / static_cast<double>(n));
  std::printf(
      "  LAZ decode, all %2u cores       %7.3f s  = %.2fx faster than one thread (goal >= %.0fx on %u "
      "cores)\n",
      cores, t_all, t_one / t_all, kParallelGoal, kParallelGoalCores);
  if (cores < kParallelGoalCores)
    std::printf("  LAZ decode, %u threads: not measured (only %u cores)\n", kParallelGoalCores, cores);
  else
    std::printf("  LAZ decode, %u threads          %7.3f s  = %.2fx faster than one thread (goal >= %.0fx)\n",
                kParallelGoalCores, t_8, t_one / t_8, kParallelGoal);
  if (load_las < 0 || load_laz < 0)
    std::printf("  whole load: failed\n");
  else
    std::printf("  whole load, one thread: LAS %.3f s, LAZ %.3f s  = whole load, LAZ vs LAS %.2fx\n",
                load_las, load_laz, load_laz / load_las);
  std::printf("  LAZ encode (writing the file)  %7.3f s  (uncompressed write %.3f s)\n", encode, plain);
  const double enc_one = one_thread_encode(las, dir);
  if (enc_one > 0)
    std::printf("  LAZ encode, one thread         %7.3f s  (%.0f ns/point; no peer writes LAZ here)\n",
                enc_one, enc_one * 1e9 / static_cast<double>(n));
  if (lazref.empty()) {
    std::printf("  reference decode: %s\n", bench::lazref_missing_text());
  } else {
    // Ours and the reference's in turn, the medians: the machine may be shared.
    std::vector<double> ours, theirs;
    for (int i = 0; i < kRuns; ++i) {
      tbb::global_control one(tbb::global_control::max_allowed_parallelism, 1);
      ours.push_back(read_all(laz, false, sum_one));
      theirs.push_back(bench::reference_decode_seconds(lazref, zelphar::path_utf8(dir), laz));
    }
    const double a = bench::median_of(ours), b = bench::median_of(theirs);
    if (a < 0 || b < 0)
      std::printf("  reference decode: node failed (see %s/decode.log)\n", zelphar::path_utf8(dir).c_str());
    else
      std::printf(
          "  reference decode (laz-perf, node) %7.3f s  = %.2fx our one-thread decode (%.3f s, medians)\n", b,
          b / a, a);
  }
  fs::remove(zelphar::utf8_path(las));
  fs::remove(zelphar::utf8_path(laz));
}

// True when the file's chunks vary in size (COPC: one chunk per octree node, where the
// points jump; ours are fixed 50000-point chunks, so sizes differ by the chunking alone).
bool variable_chunks(const std::string& path) {
  las::Header h;
  std::string error;
  if (!las::read_header(path, h, error)) return false;
  for (const las::Vlr& v : h.vlrs) {
    las::LazParams p;
    if (v.user_id == las::kLazVlrUserId && v.record_id == las::kLazVlrRecordId &&
        las::parse_laz_params(v.data, p, error))
      return p.chunk_size == 0xFFFFFFFFu;
  }
  return false;
}

uint64_t point_data_bytes(const std::string& path) {
  las::Header h;
  std::string error;
  if (!las::read_header(path, h, error)) return 0;
  const uint64_t end =
      h.start_of_evlr > h.offset_to_point_data ? h.start_of_evlr : fs::file_size(zelphar::utf8_path(path));
  return end - h.offset_to_point_data;
}

// Re-encodes a shared test file with our writer; false when it cannot be read or written.
bool reencode(const std::string& src, const std::string& dst) {
  std::string error;
  auto r = las::Reader::open(src, true, error);
  if (!r) return false;
  las::Header h = r->header();
  auto w = las::Writer::create(dst, h, true, error);
  if (!w) return false;
  std::vector<uint8_t> buf;
  uint64_t n = 0;
  while (r->read(kStep, buf, n, error) && n > 0)
    if (!w->write_records(buf, n, error)) return false;
  return error.empty() && w->close(error);
}

void bench_sizes(const fs::path& dir) {
  const std::string data = testdata_dir();
  if (!fs::exists(zelphar::utf8_path(data + "/las"))) {
    std::printf("compressed size: not measured, %s/las does not exist (set ZELPHAR_TESTDATA_DIR)\n",
                data.c_str());
    return;
  }
  std::printf("compressed point data, ours against the file's own writer (goal: ours <= theirs)\n");
  for (const char* name : kSizeFiles) {
    const std::string src = data + "/las/" + name;
    const std::string dst = zelphar::path_utf8(dir / "reencoded.laz");
    if (!fs::exists(zelphar::utf8_path(src)) || !reencode(src, dst)) {
      std::printf("  %-48s could not be re-encoded\n", name);
      continue;
    }
    const uint64_t theirs = point_data_bytes(src), ours = point_data_bytes(dst);
    std::printf("  %-48s theirs %9llu  ours %9llu  ratio %.3f%s%s\n", name,
                static_cast<unsigned long long>(theirs), static_cast<unsigned long long>(ours),
                static_cast<double>(ours) / static_cast<double>(theirs), ours <= theirs ? "" : "  (larger)",
                variable_chunks(src) ? "  (theirs: one chunk per octree node, ours: 50000 points)" : "");
    fs::remove(zelphar::utf8_path(dst));
  }
}

}  // namespace

int main(int argc, char** argv) {
  const uint64_t n = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 20'000'000;
  const std::optional<std::string> made =
      zos::create_unique_private_folder(zos::system_temp_folder(), "laz_bench_");
  if (!made) return 1;
  const fs::path dir = zelphar::utf8_path(*made);
  const std::string lazref = bench::lazref_dir();
  std::string load;
  std::getline(std::ifstream("/proc/loadavg"), load);
  std::printf("%d cores, load average before the run: %s (other work skews the all-cores figure)\n",
              tbb::this_task_arena::max_concurrency(), load.c_str());
  bench_format(3, n, dir, lazref);
  bench_format(7, n, dir, lazref);
  bench_sizes(dir);
  fs::remove_all(dir);
  return 0;
}
