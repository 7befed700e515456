// Saving and reopening a whole piece of work as the program does it (the save command,
// its job, the update loop; the open command, the extraction, the load and the restore)
// for a cloud with two TINs, against the plain operations the user would otherwise wait
// for: a copy of the work file's bytes, and opening the source point file itself.
// Goals: save within 1.5x of the copy, reopen within 1.3x of opening the point file.
// Usage: work_file_bench [points] [triangles per TIN] [folder] [laz|las]
//        (defaults 20000000, 1000000, the system's temporary folder and a LAZ cloud; a LAS
//        cloud is the harder case, read faster than its digest is taken).

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>

#include "../plain_copy.h"
#include "commands/open_events.h"
#include "commands/work_file_commands.h"
#include "os/folders.h"
#include "shell/frame_update.h"
#include "state/app_state.h"
#include "zelphar/save.h"
#include "zelphar/utf8.h"

using namespace zelphar;
namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point t0) {
  return std::chrono::duration<double>(Clock::now() - t0).count();
}

void write_cloud(const fs::path& path, size_t n) {
  std::vector<Vec3f> positions(n);
  const size_t side = static_cast<size_t>(std::sqrt(static_cast<double>(n))) + 1;
  for (size_t i = 0; i < n; ++i)
    positions[i] = {static_cast<float>(i % side) * 0.25f, static_cast<float>(i / side) * 0.25f,
                    static_cast<float>(std::sin(static_cast<double>(i % side) * 0.01))};
  const std::vector<uint8_t> classes(n, 2);
  if (!save_las_from_memory(path, {20'000, -100'000, 30}, positions, classes, nullptr, nullptr,
                            no_progress())) {
    std::fprintf(stderr, "could not write %s\n", path_utf8(path).c_str());
    std::exit(1);
  }
}

// A regular grid TIN of about `triangles` faces.
TinData grid_tin(size_t triangles, float z) {
  const size_t side = static_cast<size_t>(std::sqrt(static_cast<double>(triangles) / 2)) + 1;
  TinData d;
  for (size_t y = 0; y <= side; ++y)
    for (size_t x = 0; x <= side; ++x) d.tin.vertices.push_back({float(x), float(y), z});
  for (size_t y = 0; y < side; ++y)
    for (size_t x = 0; x < side; ++x) {
      const uint32_t a = static_cast<uint32_t>(y * (side + 1) + x), b = a + 1,
                     c = static_cast<uint32_t>(a + side + 1), e = c + 1;
      d.tin.triangles.insert(d.tin.triangles.end(), {a, c, b, b, c, e});
    }
  d.tin.source.assign(d.tin.vertices.size(), kNoSourcePoint);
  return d;
}

// The frame loop's wake-ups: a job's repaint call, or the time a frame asked for.
struct Wakes {
  std::mutex mutex;
  std::condition_variable woken;
  bool pending = false;
  void wake() {
    std::lock_guard<std::mutex> lock(mutex);
    pending = true;
    woken.notify_one();
  }
  // Until a wake or `ms`, as the frame loop sleeps between frames; true when woken.
  bool wait(uint32_t ms) {
    std::unique_lock<std::mutex> lock(mutex);
    const bool woke = woken.wait_for(lock, std::chrono::milliseconds(ms), [this] { return pending; });
    pending = false;
    return woke;
  }
};

void answer_dialogs(UpdateServices& s, const std::string& target, Wakes& wakes) {
  s.open = default_open_services([&wakes] { wakes.wake(); });
  s.open.open_work_file = [&s](AppState& app, const std::string& path) { open_work_file(app, s, path); };
  s.choose_file = [target](const FileRequest&) {
    ChosenFile c;
    c.path = target;
    return c;
  };
}

// Frames of the update loop (no window) until `done`, each when the last one or a job
// asked for it, and two more after a wake, as the frame loop draws them: the program's
// loop sleeps in between rather than taking a core from the jobs, and a job that does
// not wake it waits for the time its poll asked for.
template <class Done>
void run_until(AppState& app, UpdateServices& s, Wakes& wakes, Done done) {
  constexpr uint32_t kIdleMs = 1000;
  constexpr int kFramesAfterWake = 2;
  int extra_frames = 0;
  const auto deadline = Clock::now() + std::chrono::seconds(std::getenv("BENCH_QUICK") ? 20 : 600);
  while (!done()) {
    FrameRequests r;
    update_before_panels(app, {}, s, r);
    if (extra_frames > 0) {
      --extra_frames;
    } else if (!r.repaint && wakes.wait(r.repaint_after_ms.value_or(kIdleMs))) {
      extra_frames = kFramesAfterWake;
    }
    if (Clock::now() > deadline) {
      std::fprintf(stderr, "stuck: %s %s\n", app.messages.notice_text.value_or("").c_str(),
                   app.messages.pending_message.value_or("").c_str());
      std::exit(1);
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  const size_t points = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 20'000'000;
  const size_t triangles = argc > 2 ? std::strtoull(argv[2], nullptr, 10) : 1'000'000;
  const fs::path folder = (argc > 3 ? utf8_path(argv[3]) : fs::temp_directory_path()) / "zelphar_work_bench";
  fs::remove_all(folder);
  fs::create_directories(folder);
  zos::set_environment_variable("HOME",
                                path_utf8(folder));  // settings and the temporary area stay in the folder
  const std::string format = argc > 4 ? argv[4] : "laz";
  if (format != "laz" && format != "las") {
    std::fprintf(stderr, "the cloud is laz or las\n");
    return 1;
  }
  const fs::path las = folder / utf8_path("site." + format), tqk = folder / "site.tqk",
                 copy = folder / "copy.bin";
  write_cloud(las, points);

  UpdateServices s;
  Wakes wakes;
  answer_dialogs(s, path_utf8(tqk), wakes);
  double open_las_s = 0;
  {
    AppState app;
    app.selftest.plan.direct_load = true;
    app.session.process_folder = path_utf8(folder / "proc_save");
    const auto t0 = Clock::now();
    open_file(app, path_utf8(las), s.open);
    run_until(app, s, wakes, [&] { return app.work.cloud && !app.jobs.load; });
    open_las_s = seconds_since(t0);
    app.work.tins = {TinEntry{"三角網1", {}, true, {80, 220, 255}},
                     TinEntry{"三角網2", grid_tin(triangles, 2), true, {}}};
    app.work.active_tin = grid_tin(triangles, 1);
    for (size_t i = 0; i < app.work.cloud->size(); i += 3) app.work.cloud->classes[i] = 6;
    const auto t1 = Clock::now();
    save_work_file(app, s, std::nullopt, false);
    run_until(app, s, wakes, [&] { return !app.jobs.work_file; });
    const double save_s = seconds_since(t1);
    const double copy_s = plain_copy(tqk, copy);
    std::printf("points %zu (%s, %.1f MB), TIN triangles 2 x %zu, work file %.1f MB\n", points,
                format.c_str(), static_cast<double>(fs::file_size(las)) / 1e6, triangles,
                static_cast<double>(fs::file_size(tqk)) / 1e6);
    std::printf("save through the program  %7.3f s\n", save_s);
    std::printf("plain copy of its bytes   %7.3f s\n", copy_s);
    std::printf("save / copy ratio %.2f (goal <= 1.5)\n", save_s / copy_s);
  }
  {
    AppState app;
    app.selftest.plan.direct_load = true;
    app.session.process_folder = path_utf8(folder / "proc_open");
    const auto t0 = Clock::now();
    open_file(app, path_utf8(tqk), s.open);
    const double read_s = seconds_since(t0);
    double cloud_s = 0, copied_s = 0;
    run_until(app, s, wakes, [&] {
      if (cloud_s == 0 && app.work.cloud) cloud_s = seconds_since(t0);
      if (copied_s == 0 && !app.jobs.work_file) copied_s = seconds_since(t0);
      return app.work.cloud && !app.jobs.load && !app.jobs.work_file && !app.session.pending_work;
    });
    const double reopen_s = seconds_since(t0);
    std::printf("reopen the work file      %7.3f s (%zu TINs restored)\n", reopen_s, app.work.tins.size());
    std::printf("  work file read by       %7.3f s, its cloud copied out by %.3f s, cloud in by %.3f s\n",
                read_s, copied_s, cloud_s);
    std::printf("open the point file       %7.3f s\n", open_las_s);
    std::printf("reopen / open ratio %.2f (goal <= 1.3)\n", reopen_s / open_las_s);
  }
  fs::remove_all(folder);
  return 0;
}
