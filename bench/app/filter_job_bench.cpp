// The filter job as the program runs it (its command, a thread of its own carrying the
// cloud, the update loop applying the result and starting the chain's next steps) against
// the driver called directly, on a synthetic cloud; and the peak memory of a chain run.
// Usage: filter_job_bench [points] (default 10000000).

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>

#include "commands/apply.h"
#include "shell/frame_update.h"
#include "state/app_state.h"
#include "zelphar/filter.h"
#include "zelphar/filter_chain.h"

using namespace zelphar;

namespace {

using Clock = std::chrono::steady_clock;

// Rolling ground at about 16 points per m², a tenth of the points lifted as vegetation
// and roofs, a few far above as noise.
PointCloud synthetic_cloud(size_t n) {
  PointCloud c;
  c.positions.reserve(n);
  const double side = std::sqrt(static_cast<double>(n) / 16.0);
  uint64_t s = 0x9E3779B97F4A7C15ULL;
  auto next = [&s] {
    s ^= s << 13, s ^= s >> 7, s ^= s << 17;
    return static_cast<double>(s >> 11) / 9007199254740992.0;
  };
  for (size_t i = 0; i < n; ++i) {
    const double x = next() * side, y = next() * side;
    double z = 4.0 * std::sin(x / 70.0) * std::cos(y / 90.0) + 0.02 * x;
    const double kind = next();
    if (kind < 0.1) z += 2.0 + 10.0 * next();
    if (kind > 0.9995) z += 60.0;
    c.positions.push_back({static_cast<float>(x), static_cast<float>(y), static_cast<float>(z)});
  }
  c.classes.assign(n, 0);
  c.class_histogram = count_classes(c.classes);
  c.source_point_count = n;
  return c;
}

// Kilobytes of the process's resident peak (VmHWM) or current size (VmRSS).
uint64_t status_kb(const std::string& field) {
  std::ifstream in("/proc/self/status");
  for (std::string line; std::getline(in, line);) {
    if (line.rfind(field + ":", 0) == 0) return std::strtoull(line.c_str() + field.size() + 1, nullptr, 10);
  }
  return 0;
}

double seconds_since(Clock::time_point t) {
  return std::chrono::duration<double>(Clock::now() - t).count();
}

// The program's way: the command starts the job, frames poll every millisecond (the job's
// own repaint request wakes the real program at once) until the chain or tool is done.
double through_update_loop(AppState& app, UpdateServices& s, FilterKind kind) {
  const auto start = Clock::now();
  app.tabs.of<FilterTab>().kind = kind;
  FrameRequests r;
  apply(app, s, r, RunFilterTool{});
  while (app.jobs.filter) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    FrameRequests fr;
    update_before_panels(app, {}, s, fr);
  }
  return seconds_since(start);
}

double direct(PointCloud& cloud, FilterKind kind) {
  const auto start = Clock::now();
  ProgressCells cells;
  ClassEditHistory history;
  if (kind == FilterKind::Chain || kind == FilterKind::FeatureChain) {
    const uint8_t first = kind == FilterKind::Chain ? kGroundChainFirstStep : kFeatureChainFirstStep;
    const Result<std::string> r = run_chain_to_end(history, cloud, first, FilterParams{}, std::nullopt,
                                                   all_classes_mask(), cells, kDefaultTilePoints);
    if (!r) std::printf("  (direct run failed: %s)\n", r.err().text.c_str());
  } else {
    const MarkResult r = run_filter(cloud, kind, FilterParams{}, std::nullopt, all_classes_mask(), cells);
    if (!r) std::printf("  (direct run failed: %s)\n", r.err().text.c_str());
  }
  return seconds_since(start);
}

}  // namespace

int main(int argc, char** argv) {
  const size_t n = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 10'000'000;
  std::printf("filter job in the update loop, %zu points\n", n);
  UpdateServices services;  // no renderer: the display rebuild still runs, its upload goes nowhere
  struct Run {
    const char* name;
    FilterKind kind;
  };
  const Run runs[] = {{"地表面", FilterKind::Ground},
                      {"自動分類（地面→擁壁→要確認まで）", FilterKind::Chain},
                      {"地物の自動分類（建物・電線・草・木）", FilterKind::FeatureChain}};

  AppState app;
  app.work.cloud = synthetic_cloud(n);
  PointCloud copy = *app.work.cloud;
  const uint64_t rss_before = status_kb("VmRSS");
  for (const Run& run : runs) {
    const double loop = through_update_loop(app, services, run.kind);
    const double plain = direct(copy, run.kind);
    std::printf("  %s: update loop %.2f s, run_filter %.2f s, added %.1f %% (goal <= 5 %%)\n", run.name, loop,
                plain, plain > 0 ? (loop / plain - 1.0) * 100.0 : 0.0);
  }
  if (app.work.cloud && app.work.cloud->classes != copy.classes)
    std::printf("  classes differ from the direct runs!\n");
  const uint64_t peak = status_kb("VmHWM");
  std::printf(
      "  peak memory above the two clouds: %.1f bytes per point (resident %.0f MB before, peak %.0f MB)\n",
      peak > rss_before ? static_cast<double>(peak - rss_before) * 1024.0 / static_cast<double>(n) : 0.0,
      static_cast<double>(rss_before) / 1024.0, static_cast<double>(peak) / 1024.0);
  return 0;
}
