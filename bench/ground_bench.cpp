// The ground tool on survey scenes of airborne and drone density: time on all cores
// against one thread (goal: at least 6x on 12 cores), the marks' hash on both (they must
// be the same, and at 5M points in one tile the recorded ones), and the resident peak above the cloud per
// point. With a second count the peak is also measured there and the rise per added point printed (goal: at
// most 20 bytes once the cloud is split into tiles; ZELPHAR_TILE_POINTS sets the tile size). Usage:
// ground_bench [points] [runs] [second points] (default 5000000, 3 runs, none).

#include <tbb/global_control.h>
#include <tbb/info.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "peak_memory.h"
#include "survey_scene.h"
#include "zelphar/filter.h"

using namespace zelphar;

namespace {

struct Density {
  const char* name;
  double points_per_m2;
  uint64_t recorded_hash;  // the marks of 5M points in one tile, before any speed work
};
constexpr Density kDensities[] = {{"airborne", 3.0, 0x1d15b45005fcae0fULL},
                                  {"drone", 60.0, 0x14ef8ec83422980aULL}};
constexpr size_t kRecordedPoints = 5'000'000;

PointCloud scene_cloud(size_t n, double density) {
  PointCloud c;
  c.positions = bench::survey_scene(n, density);
  c.classes.assign(c.positions.size(), 1);
  return c;
}

struct Run {
  double seconds = 0;
  uint64_t hash = 0;
  size_t marks = 0;
  double peak_per_point = 0;  // resident peak above the cloud, bytes per point
};

uint64_t tile_points() {
  return parse_tile_points(std::getenv("ZELPHAR_TILE_POINTS"));
}

Run ground_once(const PointCloud& cloud) {
  ProgressCells cells;
  MarkResult m = std::vector<uint32_t>{};
  Run run;
  bool fresh = true;
  const auto t0 = std::chrono::steady_clock::now();
  const uint64_t kb = bench::peak_rise_kb(
      [&] {
        m = run_filter(cloud, FilterKind::Ground, FilterParams{}, std::nullopt, all_classes_mask(), cells,
                       tile_points());
      },
      fresh);
  run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  if (!m) {
    std::printf("  the ground tool failed: %s\n", m.err().text.c_str());
    std::exit(1);
  }
  run.hash = marks_hash(*m);
  run.marks = m->size();
  run.peak_per_point = static_cast<double>(kb) * 1024.0 / static_cast<double>(cloud.size());
  return run;
}

Run ground_on_threads(const PointCloud& cloud, int threads) {
  tbb::global_control limit(tbb::global_control::max_allowed_parallelism, static_cast<size_t>(threads));
  return ground_once(cloud);
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// Interleaved runs on all cores and on one thread; false when any two hashes differ.
bool time_scene(const PointCloud& cloud, const Density& d, int runs) {
  const int all = tbb::info::default_concurrency();
  std::vector<double> many, one;
  std::vector<uint64_t> hashes;
  double peak_many = 0, peak_one = 0;
  size_t marks = 0;
  for (int r = 0; r < runs; ++r) {
    const Run a = ground_on_threads(cloud, all), b = ground_on_threads(cloud, 1);
    many.push_back(a.seconds);
    one.push_back(b.seconds);
    hashes.insert(hashes.end(), {a.hash, b.hash});
    peak_many = std::max(peak_many, a.peak_per_point);
    peak_one = std::max(peak_one, b.peak_per_point);
    marks = a.marks;
  }
  bool same = std::all_of(hashes.begin(), hashes.end(), [&](uint64_t h) { return h == hashes[0]; });
  const bool recorded = cloud.size() == kRecordedPoints && tile_points() >= kRecordedPoints;
  if (recorded && hashes[0] != d.recorded_hash) {
    std::printf("%-8s marks differ from the recorded ones (hash %016llx)\n", d.name,
                static_cast<unsigned long long>(d.recorded_hash));
    same = false;
  }
  const double t_many = median(many), t_one = median(one);
  std::printf("%-8s %9zu points %9zu marks (hash %016llx%s)\n", d.name, cloud.size(), marks,
              static_cast<unsigned long long>(hashes[0]), same ? "" : ", DIFFERENT between runs");
  std::printf("         %d threads %7.2f s, one thread %7.2f s: %.2fx (goal >= 6x on 12 cores)\n", all,
              t_many, t_one, t_one / t_many);
  std::printf("         peak above the cloud %6.1f bytes per point (%d threads), %6.1f (one thread)\n",
              peak_many, all, peak_one);
  return same;
}

}  // namespace

int main(int argc, char** argv) {
  const size_t n = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 5'000'000;
  const int runs = argc > 2 ? std::max(0, std::atoi(argv[2])) : 3;
  const size_t second = argc > 3 ? std::strtoull(argv[3], nullptr, 10) : 0;
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  std::printf("ground tool, median of %d interleaved runs, tile size %llu points\n", runs,
              static_cast<unsigned long long>(tile_points()));
  bool same = true;
  for (const Density& d : kDensities) {
    const PointCloud cloud = scene_cloud(n, d.points_per_m2);
    if (runs == 0) {  // one run on all cores, for a profiler
      std::printf("%-8s %.2f s\n", d.name, ground_once(cloud).seconds);
      continue;
    }
    same = time_scene(cloud, d, runs) && same;
    if (second == 0) continue;
    const double small = ground_once(cloud).peak_per_point * static_cast<double>(n);
    const PointCloud big = scene_cloud(second, d.points_per_m2);
    const double large = ground_once(big).peak_per_point * static_cast<double>(second);
    std::printf("         peak rise from %zu to %zu points: %.1f bytes per added point (goal <= 20)\n", n,
                second, (large - small) / (static_cast<double>(second) - static_cast<double>(n)));
  }
  return same ? 0 : 1;
}
