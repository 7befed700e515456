// Start to first frame: the program started with a 20-million-point LAS file and
// ZELPHAR_SHOT under SDL's offscreen driver, timed from the start of the process until
// its screenshot exists, beside load_las of the same file in this process.
// Goal: start to screenshot within 1.5x of load_las. Both are timed kRuns times and
// compared by their medians: one run of either varies by a fifth on a busy machine.
// Usage: start_bench [points] (default 20000000).

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "../synthetic_las.h"
#include "os/path_text.h"
#include "os/private_folder.h"
#include "os/spawn.h"
#include "zelphar/las_io.h"
#include "zelphar/utf8.h"

using namespace zelphar;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kRuns = 3;

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

double seconds_since(Clock::time_point t0) {
  return std::chrono::duration<double>(Clock::now() - t0).count();
}

// Seconds from the spawn until the screenshot exists, and until the process ends.
bool time_program(const std::string& folder, const std::string& las, double& to_shot, double& to_exit) {
  const std::string shot = folder + "/shot.png";
  std::filesystem::remove(zos::fs_path(shot));
  zos::RunOptions options;
  options.settings = {"HOME=" + folder, "ZELPHAR_SHOT=" + shot, "SDL_VIDEODRIVER=offscreen"};
  // The screenshot is watched for while the program runs.
  std::atomic<bool> running{true};
  const auto t0 = Clock::now();
  to_shot = -1;
  std::thread watch([&] {
    while (running && to_shot < 0) {
      if (std::filesystem::exists(zos::fs_path(shot))) to_shot = seconds_since(t0);
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  });
  const zos::ProgramRun run = zos::run_program_to_files(ZELPHAR_BINARY, {las}, options);
  running = false;
  watch.join();
  to_exit = seconds_since(t0);
  if (to_shot < 0 && std::filesystem::exists(zos::fs_path(shot))) to_shot = to_exit;
  return run.started && run.exit_code == 0 && to_shot >= 0;
}

}  // namespace

int main(int argc, char** argv) {
  const uint64_t n = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 20'000'000;
  const std::optional<std::string> made = zos::create_unique_private_folder(
      zos::path_text(std::filesystem::temp_directory_path()), "start_bench_");
  if (!made) return 1;
  const std::string folder = *made;
  std::ofstream(zos::fs_path(folder + "/.zelphar_tmp")) << folder;
  const std::string las = folder + "/cloud.las";
  int result = 1;
  if (bench::write_synthetic_las(las, 3, 2, n)) {
    std::vector<double> loads, shots, exits;
    bool ok = true;
    for (int run = 0; run < kRuns && ok; ++run) {
      const auto t0 = Clock::now();
      ok = static_cast<bool>(load_las(utf8_path(las), 1, load_limits(), no_progress()));
      loads.push_back(seconds_since(t0));
      double to_shot = 0, to_exit = 0;
      ok = ok && time_program(folder, las, to_shot, to_exit);
      shots.push_back(to_shot);
      exits.push_back(to_exit);
    }
    if (ok) {
      const double load_s = median(loads), shot_s = median(shots);
      std::printf("points: %llu\n", static_cast<unsigned long long>(n));
      std::printf("load_las: %.3f s (median of %d)\n", load_s, kRuns);
      std::printf("start to screenshot: %.3f s (process end %.3f s; medians of %d)\n", shot_s, median(exits),
                  kRuns);
      std::printf("ratio start-to-screenshot / load_las: %.2f (goal <= 1.5)\n", shot_s / load_s);
      result = 0;
    } else {
      std::fprintf(stderr, "the load or the program run failed\n");
    }
  }
  std::filesystem::remove_all(zos::fs_path(folder));
  return result;
}
