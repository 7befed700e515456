// The filter job as the program runs it (its command, a thread of its own carrying the
// cloud, the update loop applying the result and starting the chain's next steps) against
// the driver called directly, on a synthetic cloud: the ground tool and both chains
// (goal: the job and the chain bookkeeping add at most 5 %); and the peak memory of a
// chain run against the cloud's own memory (goal: at most 1.3x), beside the direct call's
// peak and the undo memory each step keeps.
// Usage: filter_job_bench [points] [rounds] (default 10000000 points, 6 rounds; use an even
// number, so that each way goes first as often). Pin it to cores (taskset -c 0-11).
// "UI thread" is the update's own time against the direct run: the class moves (which the
// direct run makes too), the display refresh and the next step's start. The wall-clock
// figures move with the machine's load (the direct run alone varies by a third run to
// run), so each way's processor time (user and system, every thread) is printed too, and
// each round's ratio of its two runs, made back to back under much the same load.

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "../median.h"
#include "../peak_memory.h"
#include "commands/apply.h"
#include "os/process.h"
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

struct Cpu {
  double user = 0, system = 0;
  double total() const { return user + system; }
};

// The process's processor time (every thread) since `t`.
Cpu cpu_since(const zos::ProcessTimes& t) {
  const zos::ProcessTimes now = zos::process_times();
  return {now.user - t.user, now.system - t.system};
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
  Cpu cpu;
};

// The program's way: the command starts the job, frames poll every millisecond (the job's
// own repaint request wakes the real program at once) until the chain or tool is done.
LoopTimes through_update_loop(AppState& app, UpdateServices& s, FilterKind kind) {
  LoopTimes t;
  const auto start = Clock::now();
  const zos::ProcessTimes cpu_start = zos::process_times();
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
  t.cpu = cpu_since(cpu_start);
  return t;
}

struct DirectTimes {
  double total = 0;
  Cpu cpu;
};

DirectTimes direct(PointCloud& cloud, FilterKind kind, ClassEditHistory* kept = nullptr) {
  const auto start = Clock::now();
  const zos::ProcessTimes cpu_start = zos::process_times();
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
  const DirectTimes t{seconds_since(start), cpu_since(cpu_start)};
  if (kept) *kept = std::move(history);
  return t;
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

const char* form_name(ClassEditForm form) {
  switch (form) {
    case ClassEditForm::Listed:
      return "listed";
    case ClassEditForm::Marked:
      return "marked";
    default:
      return "whole";
  }
}

// What each class step of the program's history keeps for its undo, and the same for the
// direct run's history.
void undo_figures(const EditHistory& program, const ClassEditHistory& driver, double n) {
  std::printf("  undo memory of each step (program; direct run's total after)\n");
  uint64_t total = 0;
  size_t step = 0;
  for (const EditRecord& r : program.records) {
    const ClassEditRecord* c = std::get_if<ClassEditRecord>(&r);
    if (!c) continue;
    const uint64_t bytes = class_edit_bytes(c->edit), changed = changed_points(c->edit);
    total += bytes;
    std::printf(
        "    step %zu  %-6s %10llu points changed %11llu bytes = %5.2f a changed point, %5.2f a point\n",
        ++step, form_name(c->edit.form), static_cast<unsigned long long>(changed),
        static_cast<unsigned long long>(bytes),
        changed ? static_cast<double>(bytes) / static_cast<double>(changed) : 0.0,
        static_cast<double>(bytes) / n);
  }
  uint64_t direct_total = 0;
  for (const ClassEdit& e : driver.records) direct_total += class_edit_bytes(e);
  std::printf("    all steps %.2f bytes a point (direct run's history %.2f)\n",
              static_cast<double>(total) / n, static_cast<double>(direct_total) / n);
}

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
  const EditHistory program_history = app->work.edits;
  app.reset();
  PointCloud copy = cloud;
  ClassEditHistory driver_history;
  const double driver = static_cast<double>(bench::peak_rise_kb(
                            [&] { direct(copy, FilterKind::Chain, &driver_history); }, fresh_direct)) *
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
  std::printf(
      "  against the direct call's peak   %6.1f bytes per point = %.2f x (cloud and peak), %+.1f bytes per "
      "point: what the job and the bookkeeping add\n",
      own + driver, (own + extra) / (own + driver), extra - driver);
  undo_figures(program_history, driver_history, n);
}

struct Figures {
  std::vector<double> loop, plain, updates, loop_user, plain_user, loop_system, plain_system;
  std::vector<double> paired;  // each round's program wall time over its direct one's
};

double added_percent(double program, double driver) {
  return (program / driver - 1.0) * 100.0;
}

double lowest(const std::vector<double>& v) {
  return *std::min_element(v.begin(), v.end());
}
double highest(const std::vector<double>& v) {
  return *std::max_element(v.begin(), v.end());
}

void print_times(const Run& run, const Figures& f) {
  const double loop = lowest(f.loop), plain = lowest(f.plain), updates = lowest(f.updates);
  const double added = added_percent(loop, plain);
  std::printf("  %8.2f s %8.2f s %7.1f %%  %-12s %6.1f %%   %s\n", loop, plain, added, verdict(added <= 5.0),
              updates / plain * 100.0, run.name);
  const double loop_m = bench::median_of(f.loop), plain_m = bench::median_of(f.plain);
  const double paired = (bench::median_of(f.paired) - 1.0) * 100.0;
  std::printf(
      "      wall medians %.2f s against %.2f s (%+.1f %%), the rounds' own ratios %+.1f %% (%+.1f..%+.1f); "
      "direct alone %.2f-%.2f s\n",
      loop_m, plain_m, added_percent(loop_m, plain_m), paired, (lowest(f.paired) - 1.0) * 100.0,
      (highest(f.paired) - 1.0) * 100.0, plain, highest(f.plain));
  const double lu = bench::median_of(f.loop_user), pu = bench::median_of(f.plain_user);
  const double ls = bench::median_of(f.loop_system), ps = bench::median_of(f.plain_system);
  const double cpu_added = added_percent(lu + ls, pu + ps);
  std::printf(
      "      processor medians: user %.2f s against %.2f s, system %.2f s against %.2f s, together %+.1f %% "
      "(%s); direct alone user %.2f-%.2f s\n",
      lu, pu, ls, ps, cpu_added, verdict(cpu_added <= 5.0), lowest(f.plain_user), highest(f.plain_user));
}

}  // namespace

int main(int argc, char** argv) {
  const size_t n = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 10'000'000;
  const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 6;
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
      "\ntime, best of %d interleaved rounds, each from the unclassified cloud (the feature chain from the "
      "ground chain's classes)\n",
      runs);
  std::printf("  %10s %10s %9s  %-12s %10s %s\n", "program", "direct", "added", "goal <= 5 %", "UI thread",
              "tool");
  bool same_classes = true;
  for (const Run& run : kRuns) {
    Figures f;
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
          f.loop.push_back(t.total);
          f.updates.push_back(t.updates);
          f.loop_user.push_back(t.cpu.user);
          f.loop_system.push_back(t.cpu.system);
        } else {
          copy = start;
          const DirectTimes t = direct(copy, run.kind);
          f.plain.push_back(t.total);
          f.plain_user.push_back(t.cpu.user);
          f.plain_system.push_back(t.cpu.system);
        }
      }
      f.paired.push_back(f.loop.back() / f.plain.back());
      same_classes &= app->work.cloud && app->work.cloud->classes == copy.classes;
    }
    print_times(run, f);
  }
  if (!same_classes) std::printf("  the program's classes differ from the direct runs!\n");
  return same_classes ? 0 : 1;
}
