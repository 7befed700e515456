// Times load_las against reading the same file's bytes into memory, for a 20-million-
// point LAS 1.2 format-3 file and a LAS 1.4 format-7 file written to a temporary folder,
// and reports the peak memory of the load per kept point; then the load on one thread
// against the load on every core (interleaved runs from a warm file, medians: the machine
// may be shared; both clouds hashed), beside the memory's ceilings on one thread and all
// cores: a copy of the file's bytes and backing the lists' bytes with fresh pages.
// Goals: load within 2x of the raw read; at most 21 bytes per kept point plus 64 MB; all
// cores at least 6x faster than one thread (on 12 cores or more).
// Usage: las_load_bench [points [runs]] (default 20000000 points, 5 runs of each side).

#include <stdlib.h>
#include <tbb/global_control.h>
#include <tbb/parallel_for.h>
#include <tbb/task_arena.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "os/files.h"
#include "os/folders.h"
#include "os/memory.h"
#include "os/private_folder.h"
#include "os/process.h"
#include "synthetic_las.h"
#include "zelphar/las_io.h"
#include "zelphar/utf8.h"

using namespace zelphar;

namespace {

constexpr double kFixedAllowanceBytes = 64.0 * 1024 * 1024;
constexpr double kParallelGoal = 6.0;
constexpr unsigned kParallelGoalCores = 12;
int runs = 5;

double seconds_since(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// Resident-set peak since the last reset, in bytes (VmHWM).
uint64_t peak_rss() {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind("VmHWM:", 0) == 0) return std::strtoull(line.c_str() + 6, nullptr, 10) * 1024;
  return 0;
}

uint64_t current_rss() {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind("VmRSS:", 0) == 0) return std::strtoull(line.c_str() + 6, nullptr, 10) * 1024;
  return 0;
}

void reset_peak() {
  std::ofstream("/proc/self/clear_refs") << "5";
}

// FNV-1a over the bytes of `n` values at `data`, carried on from `h`.
uint64_t fnv(uint64_t h, const void* data, size_t n) {
  const auto* p = static_cast<const uint8_t*>(data);
  for (size_t i = 0; i < n; ++i) h = (h ^ p[i]) * 1099511628211ull;
  return h;
}

// Everything a load puts in a cloud that the conversion decides.
uint64_t cloud_hash(const PointCloud& c) {
  uint64_t h = 14695981039346656037ull;
  h = fnv(h, c.positions.data(), c.positions.size() * sizeof(Vec3f));
  h = fnv(h, c.classes.data(), c.classes.size());
  h = fnv(h, c.colours.data(), c.colours.size() * sizeof(Rgba));
  h = fnv(h, c.class_histogram.data(), sizeof c.class_histogram);
  return fnv(h, &c.origin, sizeof c.origin);
}

double raw_read_seconds(const std::string& path) {
  const auto t0 = std::chrono::steady_clock::now();
  const uint64_t size = std::filesystem::file_size(utf8_path(path));
  std::vector<uint8_t> bytes(size);
  std::string error;
  if (std::optional<zos::File> file = zos::open_for_reading(path, error)) {
    size_t got = 0;
    zos::read_at(file->fd(), 0, bytes.data(), bytes.size(), got, error);
  }
  return seconds_since(t0);
}

void measure(const char* label, const std::string& path) {
  raw_read_seconds(path);  // both timings from the page cache
  const double raw = raw_read_seconds(path);
  const uint64_t before = current_rss();
  reset_peak();
  const auto t0 = std::chrono::steady_clock::now();
  auto cloud = load_las(utf8_path(path), 1, load_limits(), no_progress());
  const double load = seconds_since(t0);
  const uint64_t peak = peak_rss();
  if (!cloud) {
    std::printf("%s: %s\n", label, load_error_text(cloud.err()).c_str());
    return;
  }
  const double kept = static_cast<double>(cloud->size());
  const double extra = static_cast<double>(peak > before ? peak - before : 0);
  std::printf("%s: %.0f points, file %.0f MB\n", label, kept,
              std::filesystem::file_size(utf8_path(path)) / 1e6);
  std::printf("  raw read %.3f s, load_las %.3f s, ratio %.2f (goal <= 2)\n", raw, load, load / raw);
  std::printf(
      "  peak memory of the load %.0f MB = %.2f bytes/kept point; beyond 64 MB: %.2f bytes/kept point "
      "(goal <= 21)\n",
      extra / 1e6, extra / kept, (extra - kFixedAllowanceBytes) / kept);
}

// Seconds of one whole load with at most `threads` threads, or negative on failure; the
// cloud's hash in `hash`, the bytes of its lists in `list_bytes` and the processor time
// of all threads together in `work` (of which the system's in `work.system`).
double load_seconds(const std::string& path, unsigned threads, uint64_t& hash, size_t& list_bytes,
                    zos::ProcessTimes& work) {
  tbb::global_control limit(tbb::global_control::max_allowed_parallelism, threads);
  const zos::ProcessTimes before = zos::process_times();
  const auto t0 = std::chrono::steady_clock::now();
  auto cloud = load_las(utf8_path(path), 1, load_limits(), no_progress());
  const double t = seconds_since(t0);
  const zos::ProcessTimes after = zos::process_times();
  work = {after.user - before.user, after.system - before.system};
  if (!cloud) return -1;
  hash = cloud_hash(*cloud);
  list_bytes = cloud->size() * (sizeof(Vec3f) + 1 + (cloud->has_colour ? sizeof(Rgba) : 0));
  return t;
}

double median(std::vector<double> t) {
  std::sort(t.begin(), t.end());
  return t[t.size() / 2];
}

// Seconds to copy `from` into `to` in 4 MB blocks on at most `threads` threads.
double copy_seconds(const std::vector<uint8_t>& from, std::vector<uint8_t>& to, unsigned threads) {
  constexpr size_t kBlock = 4u << 20;
  tbb::global_control limit(tbb::global_control::max_allowed_parallelism, threads);
  const auto t0 = std::chrono::steady_clock::now();
  tbb::parallel_for(size_t{0}, (from.size() + kBlock - 1) / kBlock, [&](size_t b) {
    const size_t at = b * kBlock;
    std::memcpy(to.data() + at, from.data() + at, std::min(kBlock, from.size() - at));
  });
  return seconds_since(t0);
}

// Seconds to back `bytes` of fresh memory with pages in 4 MB blocks on at most `threads`
// threads, as the load does for its lists.
double fresh_pages_seconds(size_t bytes, unsigned threads) {
  constexpr size_t kBlock = 4u << 20;
  std::unique_ptr<char[]> fresh(new char[bytes]);
  tbb::global_control limit(tbb::global_control::max_allowed_parallelism, threads);
  const auto t0 = std::chrono::steady_clock::now();
  tbb::parallel_for(size_t{0}, (bytes + kBlock - 1) / kBlock, [&](size_t b) {
    const size_t at = b * kBlock;
    zos::populate_pages(fresh.get() + at, std::min(kBlock, bytes - at));
  });
  return seconds_since(t0);
}

// The ceilings beside the load, one thread and all cores (medians of interleaved runs): a
// copy of the file's bytes from memory to memory already backed with pages, and backing
// as much fresh memory as the load's lists take.
void measure_ceilings(const std::string& path, unsigned cores, size_t list_bytes) {
  std::vector<uint8_t> from(std::filesystem::file_size(utf8_path(path)), 1), to(from.size(), 0);
  std::vector<double> one, all, one_fresh, all_fresh;
  for (int i = 0; i < runs; ++i) {
    one.push_back(copy_seconds(from, to, 1));
    all.push_back(copy_seconds(from, to, cores));
    one_fresh.push_back(fresh_pages_seconds(list_bytes, 1));
    all_fresh.push_back(fresh_pages_seconds(list_bytes, cores));
  }
  double a = median(one), b = median(all);
  std::printf(
      "  ceiling: copying the file's %.0f MB in memory: one thread %.3f s (%.1f GB/s), %u cores %.3f s "
      "(%.1f GB/s) = %.2fx\n",
      from.size() / 1e6, a, from.size() / a / 1e9, cores, b, from.size() / b / 1e9, a / b);
  a = median(one_fresh), b = median(all_fresh);
  std::printf(
      "  ceiling: backing the lists' %.0f MB of fresh memory with pages: one thread %.3f s, %u cores %.3f s "
      "= %.2fx\n",
      list_bytes / 1e6, a, cores, b, a / b);
}

// Interleaved loads on one thread and on every core, each pair in turn led by the other
// side and preceded by a read of the whole file, so both find it in the page cache.
void measure_threads(const char* label, const std::string& path) {
  const unsigned cores = static_cast<unsigned>(tbb::this_task_arena::max_concurrency());
  std::vector<double> one, all, one_work, all_work, one_system, all_system;
  uint64_t first_hash = 0;
  size_t list_bytes = 0;
  bool same = true, failed = false;
  for (int i = 0; i < runs; ++i) {
    for (int side = 0; side < 2; ++side) {
      const bool single = (side == 0) == (i % 2 == 0);
      raw_read_seconds(path);
      uint64_t hash = 0;
      zos::ProcessTimes work;
      const double t = load_seconds(path, single ? 1 : cores, hash, list_bytes, work);
      failed |= t < 0;
      (single ? one : all).push_back(t);
      (single ? one_work : all_work).push_back(work.user + work.system);
      (single ? one_system : all_system).push_back(work.system);
      if (i == 0 && side == 0) first_hash = hash;
      same &= hash == first_hash;
    }
  }
  if (failed) {
    std::printf("%s: load failed\n", label);
    return;
  }
  const double a = median(one), b = median(all);
  std::printf(
      "%s: load_las one thread %.3f s, all %u cores %.3f s  = %.2fx faster (goal >= %.0fx on %u cores)%s; "
      "clouds %s (hash %016llx)\n",
      label, a, cores, b, a / b, kParallelGoal, kParallelGoalCores,
      cores < kParallelGoalCores ? "  (fewer cores here)" : "", same ? "identical" : "DIFFER",
      static_cast<unsigned long long>(first_hash));
  // Work the kernel does under its locks (fresh pages, the page cache) grows with the
  // threads contending for them; user time that grows means the threads wait on memory.
  std::printf(
      "  processor time of a load: one thread %.3f s (system %.3f s), %u cores %.3f s (system %.3f s)\n",
      median(one_work), median(one_system), cores, median(all_work), median(all_system));
  measure_ceilings(path, cores, list_bytes);
}

}  // namespace

int main(int argc, char** argv) {
  const uint64_t n = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 20'000'000;
  if (argc > 2) runs = std::max(1, std::atoi(argv[2]));
  const std::optional<std::string> made =
      zos::create_unique_private_folder(zos::system_temp_folder(), "las_load_bench_");
  if (!made) return 1;
  const std::filesystem::path dir = utf8_path(*made);
  const std::string f3 = path_utf8(dir / "f3.las"), f7 = path_utf8(dir / "f7.las");
  int rc = 0;
  if (bench::write_synthetic_las(f3, 3, 2, n) && bench::write_synthetic_las(f7, 7, 4, n)) {
    measure("LAS 1.2 format 3", f3);
    measure("LAS 1.4 format 7", f7);
    measure_threads("LAS 1.2 format 3", f3);
    measure_threads("LAS 1.4 format 7", f7);
  } else {
    rc = 1;
  }
  std::filesystem::remove_all(dir);
  return rc;
}
