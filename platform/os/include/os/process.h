#pragma once
// Whether a process id may still belong to a running process. On doubt the answer is
// yes: callers keep whatever such a process could still be using. On Windows the
// system's tasklist.exe is asked (from the system folder, fixed arguments, no console
// window); a process it does not list counts as gone only when the system agrees.

#include <cstdint>

namespace zos {

bool process_may_be_running(uint32_t pid);

uint32_t current_process_id();

struct ProcessTimes {
  double user = 0, system = 0;  // seconds, every thread together
};
// The processor time this process has used so far; zeros where the system does not tell.
ProcessTimes process_times();

}  // namespace zos
