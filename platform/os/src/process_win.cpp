#include <windows.h>

#include <cstdint>
#include <string>

#include "os/folders.h"
#include "os/process.h"
#include "os/spawn.h"

namespace zos {
namespace {

// One CSV line per matching process; more than this is not an answer to our question.
constexpr size_t kMaxListingBytes = 1 << 20;

// The system's own word on the id: false only when no such process exists (or it has
// ended and only handles to it remain).
bool process_object_says_running(uint32_t pid) {
  const HANDLE h = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
  if (h == nullptr) return GetLastError() != ERROR_INVALID_PARAMETER;  // denied: it exists
  DWORD code = 0;
  const bool ended = GetExitCodeProcess(h, &code) && code != STILL_ACTIVE;
  CloseHandle(h);
  return !ended;
}

}  // namespace

bool process_may_be_running(uint32_t pid) {
  if (pid == 0) return false;  // the idle process, never one of ours
  if (pid == GetCurrentProcessId()) return true;
  const std::string tasklist = join_path(join_path(system_root_folder(), "System32"), "tasklist.exe");
  const std::string id = std::to_string(pid);
  const ProgramRun run =
      run_program(tasklist, {"/FI", "PID eq " + id, "/NH", "/FO", "CSV"}, kMaxListingBytes);
  // No answer, or a doubtful one: the process may still run.
  if (!run.started || run.exit_code != 0 || run.output_cut) return true;
  if (run.output.find("\"" + id + "\"") != std::string::npos) return true;
  // A listing that misses a live process (Wine's prints none at all) must not cost
  // that process its folder: gone only when the system agrees.
  return process_object_says_running(pid);
}

uint32_t current_process_id() {
  return GetCurrentProcessId();
}

ProcessTimes process_times() {
  FILETIME created{}, ended{}, kernel{}, user{};
  if (!GetProcessTimes(GetCurrentProcess(), &created, &ended, &kernel, &user)) return {};
  auto seconds = [](const FILETIME& t) {  // in units of 100 ns
    return static_cast<double>((uint64_t{t.dwHighDateTime} << 32) | t.dwLowDateTime) / 1e7;
  };
  return {seconds(user), seconds(kernel)};
}

}  // namespace zos
