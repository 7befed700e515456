// The filter job as the program runs it (its command, a thread of its own carrying the
// cloud, the update loop applying the result and starting the chain's next steps) against
// the driver called directly, on a synthetic cloud: the ground tool and both chains
// (goal: the job and the chain bookkeeping add at most 5 %); and the peak memory of a
// chain run against the cloud's own memory (goal: at most 1.3x).
// Usage: filter_job_bench [points] [runs] (default 10000000 points, best of 2 runs; use an
// even number, so that each way goes first as often).
// "UI thread" is the update's own time against the direct run: the class moves (which the
// direct run makes too), the display refresh and the next step's start. On a loaded
// machine the wall-clock difference swings by ten percent either way; this one does not.

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>

#include "../peak_memory.h"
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

double seconds_since(Clock::time_point t) {
  return std::chrono::duration<double>(Clock::now() - t).count();
}

// A program that has just opened the cloud.
std::unique_ptr<AppState> program_with(const PointCloud& cloud) {
  auto app = std::make_unique<AppState>();
  app->work.cloud = cloud;
  return app;
}

struct LoopTimes {
  double total = 0;
  double updates = 0;  // spent in the update on the UI thread: the applies and the starts
};

// The program's way: the command starts the job, frames poll every millisecond (the job's
// own repaint request wakes the real program at once) until the chain or tool is done.
LoopTimes through_update_loop(AppState& app, UpdateServices& s, FilterKind kind) {
  LoopTimes t;
  const auto start = Clock::now();
  app.tabs.of<FilterTab>().kind = kind;
  FrameRequests r;
  apply(app, s, r, RunFilterTool{});
  while (app.jobs.filter) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    FrameRequests fr;
    const auto frame = Clock::now();
    update_before_panels(app, {}, s, fr);
    t.updates += seconds_since(frame);
  }
  t.total = seconds_since(start);
  return t;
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

const char* verdict(bool met) {
  return met ? "met" : "NOT met";
}

struct Run {
  const char* name;
  FilterKind kind;
  bool from_ground = false;  // starts from the ground chain's classes, as it needs ground points
};
const Run kRuns[] = {{"地表面", FilterKind::Ground},
                     {"自動分類（地面→擁壁→要確認まで）", FilterKind::Chain},
                     {"地物の自動分類（建物・電線・草・木）", FilterKind::FeatureChain, true}};

// The resident peak of one ground-chain run through the program and of the same chain
// called directly, above what the process held before (the clouds), per point.
void memory_figures(const PointCloud& cloud, UpdateServices& services) {
  const double n = static_cast<double>(cloud.size());
  const double own = static_cast<double>(cloud.positions.size() * sizeof(Vec3f) + cloud.classes.size() +
                                         cloud.colours.size() * sizeof(Rgba)) /
                     n;
  bool fresh = true, fresh_direct = true;
  {
    // Unmeasured: the process's first chain also pays for its worker threads and their
    // allocator arenas (50-80 bytes a point more at 4M, whichever way it runs), which
    // would otherwise count against whichever run came first.
    PointCloud warm = cloud;
    direct(warm, FilterKind::Chain);
  }
  std::unique_ptr<AppState> app = program_with(cloud);
  const double extra = static_cast<double>(bench::peak_rise_kb(
                           [&] { through_update_loop(*app, services, FilterKind::Chain); }, fresh)) *
                       1024.0 / n;
  app.reset();
  PointCloud copy = cloud;
  const double driver =
      static_cast<double>(bench::peak_rise_kb([&] { direct(copy, FilterKind::Chain); }, fresh_direct)) *
      1024.0 / n;
  const double ratio = (own + extra) / own;
  std::printf("peak memory of a chain run (%s)\n", kRuns[1].name);
  std::printf("  the cloud's own memory          %6.1f bytes per point\n", own);
  std::printf("  the run's peak above it          %6.1f bytes per point%s\n", extra,
              fresh ? "" : " (peak not reset: includes the set-up)");
  std::printf("  the chain called directly        %6.1f bytes per point above the cloud%s\n", driver,
              fresh_direct ? "" : " (peak not reset)");
  std::printf(
      "  cloud and run at their peak      %6.1f bytes per point = %.2f x the cloud (goal <= 1.3 x: %s)\n",
      own + extra, ratio, verdict(ratio <= 1.3));
}

}  // namespace

int main(int argc, char** argv) {
  const size_t n = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 10'000'000;
  const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 2;
  std::setvbuf(stdout, nullptr, _IOLBF, 0);  // each figure as soon as it is measured
  // No renderer: the drawn list is still filled, a piece at a time as the renderer takes
  // it, and its upload goes nowhere.
  UpdateServices services;
  PointVertexList piece;
  services.view.set_points = [&piece](size_t count, const PointVertexFill& fill) {
    for (size_t first = 0; first < count; first += kPointFillBatch) {
      piece.resize(std::min(count - first, kPointFillBatch));
      fill(first, piece);
    }
  };
  const PointCloud cloud = synthetic_cloud(n);
  std::printf("filter job in the program's update loop against the driver alone, %zu points\n\n", n);
  memory_figures(cloud, services);

  PointCloud grounded = cloud;
  direct(grounded, FilterKind::Chain);
  grounded.class_histogram = count_classes(grounded.classes);
  std::printf(
      "\ntime, best of %d runs, each from the unclassified cloud (the feature chain from the ground "
      "chain's classes)\n",
      runs);
  std::printf("  %10s %10s %9s  %-12s %10s %s\n", "program", "direct", "added", "goal <= 5 %", "UI thread",
              "tool");
  bool same_classes = true;
  for (const Run& run : kRuns) {
    double loop = 1e300, plain = 1e300, updates = 1e300;
    const PointCloud& start = run.from_ground ? grounded : cloud;
    for (int r = 0; r < runs; ++r) {
      // The first of a pair runs slower (at 10M a feature chain by 20-30 %, whichever way
      // it runs): the two take turns at going first.
      std::unique_ptr<AppState> app;
      PointCloud copy;
      for (int way = 0; way < 2; ++way) {
        if ((way + r) % 2 == 0) {
          app = program_with(start);
          const LoopTimes t = through_update_loop(*app, services, run.kind);
          loop = std::min(loop, t.total);
          updates = std::min(updates, t.updates);
        } else {
          copy = start;
          plain = std::min(plain, direct(copy, run.kind));
        }
      }
      same_classes &= app->work.cloud && app->work.cloud->classes == copy.classes;
    }
    const double added = (loop / plain - 1.0) * 100.0;
    std::printf("  %8.2f s %8.2f s %7.1f %%  %-12s %6.1f %%   %s\n", loop, plain, added,
                verdict(added <= 5.0), updates / plain * 100.0, run.name);
  }
  if (!same_classes) std::printf("  the program's classes differ from the direct runs!\n");
  return same_classes ? 0 : 1;
}
