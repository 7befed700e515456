#include <sys/mman.h>

#include <cstdint>

#include "os/memory.h"

namespace zos {
namespace {

constexpr uintptr_t kPageBytes = 4096;

}  // namespace

bool populate_pages(void* data, size_t size) {
  const uintptr_t first = (reinterpret_cast<uintptr_t>(data) + kPageBytes - 1) & ~(kPageBytes - 1);
  const uintptr_t last = (reinterpret_cast<uintptr_t>(data) + size) & ~(kPageBytes - 1);
  if (last <= first) return true;
#ifdef MADV_POPULATE_WRITE
  return ::madvise(reinterpret_cast<void*>(first), last - first, MADV_POPULATE_WRITE) == 0;
#else
  return false;
#endif
}

}  // namespace zos
