#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>
#ifdef __linux__
#include <sys/syscall.h>
#endif

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <fstream>
#include <optional>
#include <string>

#include "os/thread_priority.h"

namespace zos {
namespace {

// A busy core then goes to a normal thread about three times in four: the frames keep
// their pace, and the job still gets its share beside other programs.
constexpr int kBackgroundSteps = 5, kLowestNice = 19;

// The thread's nice value before it was lowered: the program may itself run niced.
thread_local std::optional<int> normal_nice;
// Whether the thread was put under the idle policy.
thread_local bool made_idle = false;

// Linux keeps a nice value per thread; elsewhere it belongs to the whole process, which
// must not be slowed with the window, so nothing is changed there.
#ifdef __linux__
id_t this_thread() {
  return static_cast<id_t>(::syscall(SYS_gettid));
}

bool remember_normal_nice() {
  if (normal_nice) return true;
  errno = 0;
  const int now = ::getpriority(PRIO_PROCESS, this_thread());
  if (now == -1 && errno != 0) return false;
  normal_nice = now;
  return true;
}

// The right to raise a thread's priority (CAP_SYS_NICE) among the process's effective
// capabilities.
bool may_raise_priority() {
  constexpr int kSysNice = 23;
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("CapEff:", 0) != 0) continue;
    try {
      return (std::stoull(line.substr(7), nullptr, 16) >> kSysNice) & 1;
    } catch (...) {
      return false;
    }
  }
  return false;
}

// Leaving the idle policy counts as raising the thread's priority: an ordinary user may
// do so only within the nice limit, which usually allows nothing, and a thread that could
// not leave it would stay behind every other program after the job.
bool idle_can_be_left(int nice) {
  static const bool privileged = may_raise_priority();
  rlimit limit{};
  return privileged ||
         (::getrlimit(RLIMIT_NICE, &limit) == 0 &&
          (limit.rlim_cur == RLIM_INFINITY || limit.rlim_cur >= static_cast<rlim_t>(20 - nice)));
}
#endif

}  // namespace

bool lower_this_thread_priority() {
#ifdef __linux__
  if (!remember_normal_nice()) return false;
  return ::setpriority(PRIO_PROCESS, this_thread(), std::min(*normal_nice + kBackgroundSteps, kLowestNice)) ==
         0;
#else
  return false;
#endif
}

bool idle_this_thread_priority() {
#ifdef __linux__
  if (made_idle) return true;
  if (remember_normal_nice() && idle_can_be_left(*normal_nice)) {
    const sched_param param{};
    if (::pthread_setschedparam(::pthread_self(), SCHED_IDLE, &param) == 0) {
      made_idle = true;
      return true;
    }
  }
#endif
  return lower_this_thread_priority();
}

bool restore_this_thread_priority() {
#ifdef __linux__
  if (made_idle) {
    const sched_param param{};
    if (::pthread_setschedparam(::pthread_self(), SCHED_OTHER, &param) != 0) return false;
    made_idle = false;
  }
  if (!normal_nice) return true;
  return ::setpriority(PRIO_PROCESS, this_thread(), *normal_nice) == 0;
#else
  return true;
#endif
}

}  // namespace zos
