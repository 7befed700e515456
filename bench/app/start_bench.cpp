// Start to first frame: the program started with a 20-million-point LAS file and
// ZELPHAR_SHOT under SDL's offscreen driver, timed from the start of the process until
// its screenshot exists, beside load_las of the same file in this process.
// Goal: start to screenshot within 1.5x of load_las. Both are timed kRuns times and
// compared by their medians: one run of either varies by a fifth on a busy machine.
// Usage: start_bench [points] (default 20000000).

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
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
#include "zelphar/las_io.h"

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
  std::filesystem::remove(shot);
  std::vector<std::string> env = {"HOME=" + folder, "ZELPHAR_SHOT=" + shot, "SDL_VIDEODRIVER=offscreen",
                                  "PATH=/usr/bin:/bin"};
  std::vector<char*> envp;
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::string binary = ZELPHAR_BINARY, arg = las;
  char* argv[] = {binary.data(), arg.data(), nullptr};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  const auto t0 = Clock::now();
  pid_t pid = 0;
  const int rc = posix_spawn(&pid, binary.c_str(), &actions, nullptr, argv, envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return false;
  to_shot = -1;
  int status = 0;
  while (waitpid(pid, &status, WNOHANG) == 0) {
    if (to_shot < 0 && std::filesystem::exists(shot)) to_shot = seconds_since(t0);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  to_exit = seconds_since(t0);
  if (to_shot < 0 && std::filesystem::exists(shot)) to_shot = to_exit;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 && to_shot >= 0;
}

}  // namespace

int main(int argc, char** argv) {
  const uint64_t n = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 20'000'000;
  std::string folder = std::filesystem::temp_directory_path().string() + "/start_bench_XXXXXX";
  if (mkdtemp(folder.data()) == nullptr) return 1;
  std::ofstream(folder + "/.zelphar_tmp") << folder;
  const std::string las = folder + "/cloud.las";
  int result = 1;
  if (bench::write_synthetic_las(las, 3, 2, n)) {
    std::vector<double> loads, shots, exits;
    bool ok = true;
    for (int run = 0; run < kRuns && ok; ++run) {
      const auto t0 = Clock::now();
      ok = static_cast<bool>(load_las(las, 1, load_limits(), no_progress()));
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
  std::filesystem::remove_all(folder);
  return result;
}
