#pragma once
// The process's resident memory as the kernel reports it, for the memory figures.

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace bench {

// Kilobytes of the process's resident peak (VmHWM) or current size (VmRSS).
inline uint64_t status_kb(const std::string& field) {
  std::ifstream in("/proc/self/status");
  for (std::string line; std::getline(in, line);) {
    if (line.rfind(field + ":", 0) == 0) return std::strtoull(line.c_str() + field.size() + 1, nullptr, 10);
  }
  return 0;
}

// Starts the resident peak again from the current size; false where the system refuses.
inline bool reset_peak() {
  std::ofstream out("/proc/self/clear_refs");
  out << "5";
  out.flush();
  return static_cast<bool>(out);
}

// Kilobytes the resident peak rose over the size before `run`; `fresh` false where the
// peak could not be started again (it then includes what came before).
// Freed memory the allocator still holds is handed back first, so that what an earlier
// run left behind neither hides this run's peak nor counts as its own.
template <class Run>
uint64_t peak_rise_kb(Run&& run, bool& fresh) {
#if defined(__GLIBC__)
  malloc_trim(0);
#endif
  const uint64_t before = status_kb("VmRSS");
  fresh = reset_peak();
  run();
  const uint64_t peak = status_kb("VmHWM");
  return peak > before ? peak - before : 0;
}

}  // namespace bench
