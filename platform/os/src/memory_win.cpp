#include <windows.h>

#include "os/memory.h"

namespace zos {

// Windows has no write-populate advice; fresh pages fault in as they are written.
bool populate_pages(void*, size_t) {
  return false;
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
