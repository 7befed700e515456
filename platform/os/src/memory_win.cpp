#include <windows.h>

#include "memory_detail.h"
#include "os/memory.h"

namespace zos {

// Windows has no write-populate advice: each whole page takes one write that keeps its
// value (an atomic or with zero), which faults it in on this thread.
bool populate_pages(void* data, size_t size) {
  const detail::WholePages pages = detail::whole_pages(data, size);
  for (uintptr_t page = pages.first; page < pages.last; page += detail::kPageBytes)
    InterlockedOr(reinterpret_cast<volatile LONG*>(page), 0);
  return true;
}

// Large pages on Windows need a privilege an ordinary user lacks.
void advise_large_pages(void*, size_t) {}

uint64_t free_large_page_bytes() {
  return 0;
}

std::optional<PhysicalMemory> physical_memory() {
  MEMORYSTATUSEX status{};
  status.dwLength = sizeof status;
  if (!GlobalMemoryStatusEx(&status)) return std::nullopt;
  return PhysicalMemory{status.ullTotalPhys, status.ullAvailPhys};
}

}  // namespace zos
