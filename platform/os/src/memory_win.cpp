#include <windows.h>

#include "os/memory.h"

namespace zos {

namespace {

constexpr uintptr_t kPageBytes = 4096;

}  // namespace

// Windows has no write-populate advice: each whole page takes one write that keeps its
// value (an atomic or with zero), which faults it in on this thread.
bool populate_pages(void* data, size_t size) {
  const uintptr_t first = (reinterpret_cast<uintptr_t>(data) + kPageBytes - 1) & ~(kPageBytes - 1);
  const uintptr_t last = (reinterpret_cast<uintptr_t>(data) + size) & ~(kPageBytes - 1);
  for (uintptr_t page = first; page < last; page += kPageBytes)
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
