#include <windows.h>

#include "os/thread_priority.h"

namespace zos {

bool lower_this_thread_priority() {
  return SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_BELOW_NORMAL) != 0;
}

bool restore_this_thread_priority() {
  return SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_NORMAL) != 0;
}

}  // namespace zos
