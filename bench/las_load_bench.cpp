// Times load_las against reading the same file's bytes into memory, for a 20-million-
// point LAS 1.2 format-3 file and a LAS 1.4 format-7 file written to a temporary folder,
// and reports the peak memory of the load per kept point; then the load on one thread
// against the load on every core (interleaved runs, medians: the machine may be shared).
// Goals: load within 2x of the raw read; at most 21 bytes per kept point plus 64 MB; all
// cores at least 6x faster than one thread (on 12 cores or more).
// Usage: las_load_bench [points] (default 20000000).

#include <stdlib.h>
#include <tbb/global_control.h>
#include <tbb/task_arena.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "os/files.h"
#include "os/folders.h"
#include "os/private_folder.h"
#include "synthetic_las.h"
#include "zelphar/las_io.h"
#include "zelphar/utf8.h"

using namespace zelphar;

namespace {

constexpr double kFixedAllowanceBytes = 64.0 * 1024 * 1024;
constexpr double kParallelGoal = 6.0;
constexpr unsigned kParallelGoalCores = 12;
constexpr int kRuns = 5;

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

// Seconds of one whole load with at most `threads` threads, or negative on failure.
double load_seconds(const std::string& path, unsigned threads) {
  tbb::global_control limit(tbb::global_control::max_allowed_parallelism, threads);
  const auto t0 = std::chrono::steady_clock::now();
  auto cloud = load_las(utf8_path(path), 1, load_limits(), no_progress());
  return cloud ? seconds_since(t0) : -1;
}

double median(std::vector<double> t) {
  std::sort(t.begin(), t.end());
  return t[t.size() / 2];
}

void measure_threads(const char* label, const std::string& path) {
  const unsigned cores = static_cast<unsigned>(tbb::this_task_arena::max_concurrency());
  std::vector<double> one, all;
  for (int i = 0; i < kRuns; ++i) {
    one.push_back(load_seconds(path, 1));
    all.push_back(load_seconds(path, cores));
  }
  if (*std::min_element(one.begin(), one.end()) < 0 || *std::min_element(all.begin(), all.end()) < 0) {
    std::printf("%s: load failed\n", label);
    return;
  }
  const double a = median(one), b = median(all);
  std::printf(
      "%s: load_las one thread %.3f s, all %u cores %.3f s  = %.2fx faster (goal >= %.0fx on %u cores)%s\n",
      label, a, cores, b, a / b, kParallelGoal, kParallelGoalCores,
      cores < kParallelGoalCores ? "  (fewer cores here)" : "");
}

}  // namespace

int main(int argc, char** argv) {
  const uint64_t n = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 20'000'000;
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
