// The saving process the kill tests stop at random moments:
//   core_save_child save <target> <embedded source> <overwrite 0|1> <die at progress call, -1: never>
//   core_save_child sleep <milliseconds>
// Dying from inside ends the process at once, like a kill: no clean-up runs.

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "support/work_files.h"
#include "zelphar/tpk_write.h"
#include "zelphar/utf8.h"

// What the test reads as "died before the end" (any status but 0 and 1 does).
constexpr int kDiedStatus = 9;

int main(int argc, char** argv) {
  using namespace zelphar;
  const std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "sleep" && argc == 3) {
    std::this_thread::sleep_for(std::chrono::milliseconds(std::atoi(argv[2])));
    return 0;
  }
  if (mode != "save" || argc != 6) return 2;
  const std::vector<EmbedRequest> embeds = {{"src.las", utf8_path(argv[3])}};
  const int die_at = std::atoi(argv[5]);
  int calls = 0;
  const ProgressSink progress = [&](uint64_t, uint64_t) {
    if (calls++ == die_at) std::_Exit(kDiedStatus);
    return true;
  };
  const bool overwrite = std::string(argv[4]) == "1";
  return write_work_file(utf8_path(argv[2]), test::rich_work_file(), embeds, progress, overwrite).ok() ? 0
                                                                                                       : 1;
}
