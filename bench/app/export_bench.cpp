// Exporting a large LAZ through the whole program: export by class into 10 files and save
// as LAZ through the commands, the jobs and the frame loop drawing the window at
// 1200 x 760 under SDL's offscreen driver, against the bare writer calls those jobs make
// (one pass over the source for the ten class files, then the whole cloud), and, for
// scale, against one bare save per class file. The jobs run twice: with frames drawn back
// to back, and with frames at the pace of the program's loop (a busy frame waits 16 ms for
// the next, a job's wake brings three at once); at that pace a frame is late by what
// passes after its wait ends, the wait being the loop's choice.
// Goals: the program within 1.1x of the bare calls; no gap between the frames drawn
// meanwhile longer than 3x the median frame of the same view at rest.
// Usage: export_bench [points] [folder] (defaults 20000000 and the system's temporary folder).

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

// Frame ends while `busy` holds, the longest gap between two of them and the longest time
// from a frame being due to its end; frames back to back (each due when the last ends),
// or at the program's pace.
struct FrameRun {
  double seconds = 0, longest_gap_ms = 0, longest_late_ms = 0;
  size_t frames = 0;
};

template <class Busy>
FrameRun frames_while(zelphar_bench::ViewBenchWindow& window, Busy busy, FramePace* pace = nullptr) {
  FrameRun run;
  const auto t0 = Clock::now();
  auto last = t0;
  const auto deadline = t0 + std::chrono::seconds(std::getenv("BENCH_QUICK") ? 60 : 1200);
  const auto ms = [](Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); };
  while (busy()) {
    const auto due = pace && run.frames > 0 ? pace->before_next_frame() : last;
    window.frame();
    const auto now = Clock::now();
    run.longest_gap_ms = std::max(run.longest_gap_ms, ms(now - last));
    run.longest_late_ms = std::max(run.longest_late_ms, ms(now - due));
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

  // Both jobs through the program, their files in `out`.
  struct ProgramRun {
    double export_s = 0, save_s = 0, gap_ms = 0, late_ms = 0;
    size_t export_frames = 0, save_frames = 0;
  };
  FramePace pace;
  const auto run_program = [&](const fs::path& out, bool paced) {
    fs::create_directories(out);
    services.open.repaint = paced ? RepaintFn([&pace] { pace.wake(); }) : RepaintFn{};
    ProgramRun run;
    const auto t0 = Clock::now();
    open_export_by_class(app);
    window.frame();  // the dialog counts its classes, each checked
    export_by_class_to(app, services, path_utf8(out));
    const FrameRun exported = frames_while(
        window, [&] { return app.jobs.export_files.has_value(); }, paced ? &pace : nullptr);
    run.export_s = seconds_since(t0);
    take_message(app);
    const auto t1 = Clock::now();
    save_points_as(app, services, path_utf8(out / "whole.laz"));
    const FrameRun saved = frames_while(
        window, [&] { return app.jobs.save.has_value(); }, paced ? &pace : nullptr);
    run.save_s = seconds_since(t1);
    take_message(app);
    run.gap_ms = std::max(exported.longest_gap_ms, saved.longest_gap_ms);
    run.late_ms = std::max(exported.longest_late_ms, saved.longest_late_ms);
    run.export_frames = exported.frames;
    run.save_frames = saved.frames;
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
  }
  fs::remove_all(folder);
  return 0;
}
