// Exporting a large LAZ through the whole program: export by class into 10 files and save
// as LAZ through the commands, the jobs and the frame loop drawing the window at
// 1200 x 760 under SDL's offscreen driver, against the bare writer calls those jobs make
// (one pass over the source for the ten class files, then the whole cloud), and, for
// scale, against one bare save per class file. The jobs run twice: with frames drawn back
// to back, and with frames at the pace of the program's loop (a busy frame waits 16 ms for
// the next, a job's wake brings three at once); at that pace a frame is late by what
// passes after its wait ends, the wait being the loop's choice. The time a command takes to
// start its job on the window's thread counts in the gap before the first frame after it.
// Beside the longest gap it prints the spread of frame times, with three controls: frames
// with no job (back to back, and at the program's pace, whose median gap the paced jobs'
// is set against), and frames with an export shown as running that does no work, so that
// what the machine and what the window itself do can be told from what the job's work does.
// Goals: the program within 1.1x of the bare calls; no gap between the frames drawn
// meanwhile longer than 3x the median frame of the same view at rest.
// Usage: export_bench [points] [folder] [keep] (defaults 20000000 and the system's temporary
// folder); with "keep" the files written stay, to compare them with those of another build.

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "commands/export_by_class.h"
#include "commands/open_events.h"
#include "commands/save_points.h"
#include "jobs/export_job.h"
#include "view_bench_window.h"
#include "zelphar/save.h"
#include "zelphar/utf8.h"

using namespace zelphar;
namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kClasses = 10;
constexpr int kRestFrames = 30;
constexpr double kGapGoal = 3.0;

double seconds_since(Clock::time_point t0) {
  return std::chrono::duration<double>(Clock::now() - t0).count();
}

uint8_t class_of(size_t i) {
  return static_cast<uint8_t>(1 + i % kClasses);
}

// A rolling surface, a point every 0.25 m, the classes 1..10 in turn.
void write_cloud(const fs::path& path, size_t n) {
  std::vector<Vec3f> positions(n);
  std::vector<uint8_t> classes(n);
  const size_t side = static_cast<size_t>(std::sqrt(static_cast<double>(n))) + 1;
  for (size_t i = 0; i < n; ++i) {
    const float x = static_cast<float>(i % side) * 0.25f, y = static_cast<float>(i / side) * 0.25f;
    positions[i] = {x, y, 3.0f * std::sin(x * 0.01f) + static_cast<float>(i % 7) * 0.05f};
    classes[i] = class_of(i);
  }
  if (!save_las_from_memory(path, {20'000, -100'000, 30}, positions, classes, nullptr, nullptr,
                            no_progress())) {
    std::fprintf(stderr, "could not write %s\n", path_utf8(path).c_str());
    std::exit(1);
  }
}

// The program's frame loop while a job runs: the next frame when the wait a busy frame
// asks for has passed or a job woke the loop, and two more straight after a wake. Each
// frame is due when its wait ends: the wait is the loop's own choice, not a frame late.
class FramePace {
 public:
  static constexpr int kBusyFrameMs = 16, kFramesAfterWake = 2;
  void wake() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!pending_) woken_at_ = Clock::now();
    pending_ = true;
    woken_.notify_one();
  }
  // When the next frame is due.
  Clock::time_point before_next_frame() {
    const auto start = Clock::now();
    if (extra_frames_ > 0) {
      --extra_frames_;
      return start;
    }
    std::unique_lock<std::mutex> lock(mutex_);
    const auto deadline = start + std::chrono::milliseconds(kBusyFrameMs);
    Clock::time_point due = deadline;
    if (woken_.wait_until(lock, deadline, [this] { return pending_; })) {
      extra_frames_ = kFramesAfterWake;
      due = std::max(start, woken_at_);
    }
    pending_ = false;
    return due;
  }

 private:
  std::mutex mutex_;
  std::condition_variable woken_;
  bool pending_ = false;
  Clock::time_point woken_at_{};
  int extra_frames_ = 0;
};

// The frames drawn while `busy` holds: when each ended, how long it took to draw, the gap
// since the last one (the first since `last_frame`, when given, so that what the command
// did between the frames counts) and the time from being due to its end; frames back to
// back (each due when the last ends), or at the program's pace. `done` says how far the
// job is.
struct FrameRecord {
  double end_s = 0, draw_ms = 0, gap_ms = 0, late_ms = 0, done = 0;
};

struct FrameRun {
  double seconds = 0, longest_gap_ms = 0, longest_late_ms = 0;
  size_t frames = 0;
  std::vector<FrameRecord> records;
};

template <class Busy>
FrameRun frames_while(zelphar_bench::ViewBenchWindow& window, Busy busy, FramePace* pace = nullptr,
                      const JobProgress& progress = nullptr, Clock::time_point last_frame = {}) {
  FrameRun run;
  const auto t0 = Clock::now();
  auto last = last_frame == Clock::time_point{} ? t0 : last_frame;
  const auto deadline = t0 + std::chrono::seconds(std::getenv("BENCH_QUICK") ? 60 : 1200);
  const auto ms = [](Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); };
  while (busy()) {
    const auto due = pace && run.frames > 0 ? pace->before_next_frame() : last;
    const auto start = Clock::now();
    window.frame();
    const auto now = Clock::now();
    FrameRecord r{std::chrono::duration<double>(now - t0).count(), ms(now - start), ms(now - last),
                  ms(now - due), 0};
    if (progress) {
      const double total = static_cast<double>(progress->total.load(std::memory_order_relaxed));
      r.done = total > 0 ? static_cast<double>(progress->done.load(std::memory_order_relaxed)) / total : 0;
    }
    run.longest_gap_ms = std::max(run.longest_gap_ms, r.gap_ms);
    run.longest_late_ms = std::max(run.longest_late_ms, r.late_ms);
    run.records.push_back(r);
    last = now;
    ++run.frames;
    if (now > deadline) {
      std::fprintf(stderr, "stuck\n");
      std::exit(1);
    }
  }
  run.seconds = seconds_since(t0);
  return run;
}

double percentile(std::vector<double> v, double q) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, static_cast<size_t>(q * static_cast<double>(v.size())))];
}

// Whether the long frames are all of them a little slower or a few much slower: the spread
// of draw times, the frames late by more than the goal, and the latest few with when they
// came and how far the job was.
void print_frame_spread(const char* job, const FrameRun& run, double rest_ms) {
  std::vector<double> draw, late;
  for (const FrameRecord& r : run.records) {
    draw.push_back(r.draw_ms);
    late.push_back(r.late_ms);
  }
  const auto over =
      std::count_if(late.begin(), late.end(), [rest_ms](double l) { return l > kGapGoal * rest_ms; });
  std::printf(
      "    %s: draw ms p50 %.1f p90 %.1f p99 %.1f max %.1f; late ms p50 %.1f p90 %.1f max %.1f;"
      " %td of %zu late > %.0fx\n",
      job, percentile(draw, 0.5), percentile(draw, 0.9), percentile(draw, 0.99), percentile(draw, 1),
      percentile(late, 0.5), percentile(late, 0.9), percentile(late, 1), over, run.records.size(), kGapGoal);
  std::vector<FrameRecord> worst = run.records;
  const size_t shown = std::min<size_t>(5, worst.size());
  std::partial_sort(worst.begin(), worst.begin() + static_cast<std::ptrdiff_t>(shown), worst.end(),
                    [](const FrameRecord& a, const FrameRecord& b) { return a.late_ms > b.late_ms; });
  std::printf("      latest:");
  for (size_t i = 0; i < shown; ++i)
    std::printf(" %.1f ms (draw %.1f) at %.2f s %.0f%%;", worst[i].late_ms, worst[i].draw_ms, worst[i].end_s,
                100 * worst[i].done);
  std::printf(" job %.2f s\n", run.seconds);
}

double median_gap_ms(const FrameRun& run) {
  std::vector<double> gaps;
  for (const FrameRecord& r : run.records) gaps.push_back(r.gap_ms);
  return percentile(gaps, 0.5);
}

double median_rest_frame_ms(zelphar_bench::ViewBenchWindow& window) {
  std::vector<double> ms;
  for (int i = 0; i < kRestFrames; ++i) {
    const auto t0 = Clock::now();
    window.frame();
    ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
  }
  std::nth_element(ms.begin(), ms.begin() + kRestFrames / 2, ms.end());
  return ms[kRestFrames / 2];
}

// What the program says after a job, taken off the screen so the next command may run.
void take_message(AppState& app) {
  if (app.messages.pending_message) {
    const std::string& m = *app.messages.pending_message;
    std::printf("  program's message: %s\n", m.substr(0, m.find('\n')).c_str());
  }
  if (app.messages.notice_text) std::printf("  notice: %s\n", app.messages.notice_text->c_str());
  app.messages.pending_message.reset();
  app.messages.notice_text.reset();
}

// The writer calls of the two jobs, one after the other: the class files from one pass
// over the source, then the whole cloud.
double bare_writers(const fs::path& source, const std::vector<uint8_t>& classes, const fs::path& folder) {
  const auto t0 = Clock::now();
  std::vector<fs::path> files;
  for (int c = 1; c <= kClasses; ++c)
    files.push_back(folder / utf8_path("class_" + std::to_string(c) + ".laz"));
  std::vector<uint8_t> route(classes.size());
  for (size_t i = 0; i < classes.size(); ++i) route[i] = static_cast<uint8_t>(classes[i] - 1);
  if (save_las_split_from_source(source, files, classes, route, {}, no_progress()).failure)
    std::fprintf(stderr, "bare export failed\n");
  if (!save_las_from_source(source, folder / "whole.laz", classes, nullptr, {}, no_progress()))
    std::fprintf(stderr, "bare save failed\n");
  return seconds_since(t0);
}

// The same files with one masked save per class, then the whole cloud.
double bare_class_by_class(const fs::path& source, const std::vector<uint8_t>& classes,
                           const fs::path& folder) {
  const auto t0 = Clock::now();
  std::vector<uint8_t> mask(classes.size());
  for (int c = 1; c <= kClasses; ++c) {
    for (size_t i = 0; i < classes.size(); ++i) mask[i] = classes[i] == c;
    const fs::path to = folder / utf8_path("class_" + std::to_string(c) + ".laz");
    if (!save_las_from_source(source, to, classes, &mask, {}, no_progress()))
      std::fprintf(stderr, "bare export failed\n");
  }
  if (!save_las_from_source(source, folder / "whole.laz", classes, nullptr, {}, no_progress()))
    std::fprintf(stderr, "bare save failed\n");
  return seconds_since(t0);
}

}  // namespace

int main(int argc, char** argv) {
  const size_t points = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 20'000'000;
  const fs::path folder =
      (argc > 2 ? utf8_path(argv[2]) : fs::temp_directory_path()) / "zelphar_export_bench";
  fs::remove_all(folder);
  fs::create_directories(folder / "bare");
  fs::create_directories(folder / "bare_by_class");
  const fs::path laz = folder / "site.laz";
  write_cloud(laz, points);

  zelphar_bench::ViewBenchWindow window("zelphar_export_bench");
  if (!window.ok()) return 1;
  AppState& app = window.app().state;
  UpdateServices& services = window.app().services;
  app.selftest.plan.direct_load = true;
  open_file(app, path_utf8(laz), services.open);
  frames_while(window, [&] { return !app.work.cloud || app.jobs.load.has_value(); });
  if (!app.work.cloud || app.work.cloud->size() != points || app.work.thinned_on_load) {
    std::fprintf(stderr, "the cloud was not read whole\n");
    return 1;
  }
  frames_while(window, [n = 0]() mutable { return ++n < 10; });  // fit and warm-up
  const double rest_ms = median_rest_frame_ms(window);
  // The same frames for two seconds with no job: what the machine itself (other programs)
  // does to the spread, beside what the job does.
  const auto rest_t0 = Clock::now();
  const FrameRun at_rest = frames_while(window, [&] { return seconds_since(rest_t0) < 2; });
  // The same two seconds at the program's pace: with no job nothing wakes the loop, so
  // each gap is the loop's own wait and a frame; the paced export's gaps are set beside it.
  FramePace rest_pace;
  const auto paced_rest_t0 = Clock::now();
  const FrameRun paced_rest = frames_while(
      window, [&] { return seconds_since(paced_rest_t0) < 2; }, &rest_pace);
  // And with an export shown as running whose job does nothing: what the window itself
  // draws for a job, without the job's work beside it.
  FrameRun idle_job;
  {
    auto [idle_sender, idle_receiver] = make_channel<ExportOutcome>();
    app.jobs.export_files = ExportJobHandle{std::move(idle_receiver), make_job_progress(),
                                            std::make_shared<std::atomic<uint64_t>>(0), kClasses};
    const auto t0 = Clock::now();
    idle_job = frames_while(window, [&] { return seconds_since(t0) < 2; });
    app.jobs.export_files.reset();
  }

  // Both jobs through the program, their files in `out`.
  struct ProgramRun {
    double export_s = 0, save_s = 0, gap_ms = 0, late_ms = 0, export_start_ms = 0, save_start_ms = 0;
    size_t export_frames = 0, save_frames = 0;
    bool paced = false;
    FrameRun exported, saved;
  };
  FramePace pace;
  const auto run_program = [&](const fs::path& out, bool paced) {
    fs::create_directories(out);
    services.open.repaint = paced ? RepaintFn([&pace] { pace.wake(); }) : RepaintFn{};
    ProgramRun run;
    run.paced = paced;
    const auto t0 = Clock::now();
    open_export_by_class(app);
    window.frame();  // the dialog counts its classes, each checked
    const auto start_ms = [](Clock::time_point t) {
      return std::chrono::duration<double, std::milli>(Clock::now() - t).count();
    };
    const auto s0 = Clock::now();
    export_by_class_to(app, services, path_utf8(out));
    run.export_start_ms = start_ms(s0);
    const JobProgress export_progress = app.jobs.export_files ? app.jobs.export_files->progress : nullptr;
    const FrameRun exported = frames_while(
        window, [&] { return app.jobs.export_files.has_value(); }, paced ? &pace : nullptr, export_progress,
        s0);
    run.export_s = seconds_since(t0);
    take_message(app);
    window.frame();
    const auto t1 = Clock::now();
    save_points_as(app, services, path_utf8(out / "whole.laz"));
    run.save_start_ms = start_ms(t1);
    const JobProgress save_progress = app.jobs.save ? app.jobs.save->progress : nullptr;
    const FrameRun saved = frames_while(
        window, [&] { return app.jobs.save.has_value(); }, paced ? &pace : nullptr, save_progress, t1);
    run.save_s = seconds_since(t1);
    take_message(app);
    run.gap_ms = std::max(exported.longest_gap_ms, saved.longest_gap_ms);
    run.late_ms = std::max(exported.longest_late_ms, saved.longest_late_ms);
    run.export_frames = exported.frames;
    run.save_frames = saved.frames;
    run.exported = exported;
    run.saved = saved;
    return run;
  };
  const ProgramRun back_to_back = run_program(folder / "program", false);
  const ProgramRun paced = run_program(folder / "program_paced", true);

  const std::vector<uint8_t> classes = app.work.cloud->classes;
  const double bare_s = bare_writers(laz, classes, folder / "bare");
  const double by_class_s = bare_class_by_class(laz, classes, folder / "bare_by_class");
  size_t files = 0;
  for (const auto& e : fs::directory_iterator(folder / "program")) files += e.is_regular_file();

  std::printf("points %zu, LAZ %.1f MB, %zu files written by the program\n", points,
              static_cast<double>(fs::file_size(laz)) / 1e6, files);
  std::printf("bare writer calls            %7.3f s\n", bare_s);
  std::printf("bare, one save per class     %7.3f s\n", by_class_s);
  std::printf("median frame at rest %.1f ms\n", rest_ms);
  print_frame_spread("no job, 2 s", at_rest, rest_ms);
  print_frame_spread("export shown, no work, 2 s", idle_job, rest_ms);
  std::printf("  no job at the program's pace, 2 s: longest gap %.1f ms, median gap %.1f ms\n",
              paced_rest.longest_gap_ms, median_gap_ms(paced_rest));
  for (const auto& [name, run] :
       {std::pair{"frames back to back", back_to_back}, std::pair{"frames at the program's pace", paced}}) {
    const double program_s = run.export_s + run.save_s;
    std::printf("%s:\n", name);
    std::printf("  export by class (%d files) %7.3f s, %zu frames\n", kClasses, run.export_s,
                run.export_frames);
    std::printf("  save as LAZ                %7.3f s, %zu frames\n", run.save_s, run.save_frames);
    std::printf("  program / bare ratio %.2f (goal <= 1.1); against one save per class %.2f\n",
                program_s / bare_s, program_s / by_class_s);
    std::printf("  longest from a frame due to drawn %.1f ms, / rest frame ratio %.2f (goal <= %.0f)\n",
                run.late_ms, run.late_ms / rest_ms, kGapGoal);
    std::printf("  longest gap between frames %.1f ms (the loop's own %d ms waits included), ratio %.2f\n",
                run.gap_ms, FramePace::kBusyFrameMs, run.gap_ms / rest_ms);
    std::printf("  starting the job on the window's thread: export %.1f ms, save %.1f ms\n",
                run.export_start_ms, run.save_start_ms);
    if (run.paced) {
      const double rest_gap_ms = median_gap_ms(paced_rest);
      std::printf(
          "  longest gap / median gap at the same pace with no job %.2f (%.1f / %.1f ms; goal <= %.0f)\n",
          run.gap_ms / rest_gap_ms, run.gap_ms, rest_gap_ms, kGapGoal);
      std::printf("  longest gap / longest gap at the same pace with no job %.2f (%.1f / %.1f ms)\n",
                  run.gap_ms / paced_rest.longest_gap_ms, run.gap_ms, paced_rest.longest_gap_ms);
    }
    print_frame_spread("export", run.exported, rest_ms);
    print_frame_spread("save", run.saved, rest_ms);
  }
  if (argc > 3 && std::string(argv[3]) == "keep") {
    fs::remove(laz);
    return 0;
  }
  fs::remove_all(folder);
  return 0;
}
