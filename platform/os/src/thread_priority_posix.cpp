#include <sys/resource.h>
#include <unistd.h>
#ifdef __linux__
#include <sys/syscall.h>
#endif

#include <algorithm>
#include <cerrno>
#include <optional>

#include "os/thread_priority.h"

namespace zos {
namespace {

// A busy core then goes to a normal thread about three times in four: the frames keep
// their pace, and the job still gets its share beside other programs.
constexpr int kBackgroundSteps = 5, kLowestNice = 19;

// The thread's nice value before it was lowered: the program may itself run niced.
thread_local std::optional<int> normal_nice;

// Linux keeps a nice value per thread; elsewhere it belongs to the whole process, which
// must not be slowed with the window, so nothing is changed there.
#ifdef __linux__
id_t this_thread() {
  return static_cast<id_t>(::syscall(SYS_gettid));
}
#endif

}  // namespace

bool lower_this_thread_priority() {
#ifdef __linux__
  if (!normal_nice) {
    errno = 0;
    const int now = ::getpriority(PRIO_PROCESS, this_thread());
    if (now == -1 && errno != 0) return false;
    normal_nice = now;
  }
  return ::setpriority(PRIO_PROCESS, this_thread(), std::min(*normal_nice + kBackgroundSteps, kLowestNice)) ==
         0;
#else
  return false;
#endif
}

bool restore_this_thread_priority() {
#ifdef __linux__
  if (!normal_nice) return true;
  return ::setpriority(PRIO_PROCESS, this_thread(), *normal_nice) == 0;
#else
  return true;
#endif
}

}  // namespace zos
