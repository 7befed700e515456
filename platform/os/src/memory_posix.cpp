/*
 * Advises the kernel about memory ranges and reads memory figures from /proc and /sys. Ranges are
 * first shrunk to the whole pages inside them, so the advice leaves neighbouring data alone. Where
 * the system lacks a feature, the result is false, zero or none, or nothing happens.
 */
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>

#include "memory_detail.h"
#include "os/memory.h"

namespace zos {

using detail::kPageBytes;

bool populate_pages(void* data, size_t size) {
  const detail::WholePages pages = detail::whole_pages(data, size);
  // A range without a whole page has nothing to populate and counts as success: address 100 with
  // size 4900 gives first and last 4096.
  if (pages.last <= pages.first) return true;
#ifdef MADV_POPULATE_WRITE
  return ::madvise(reinterpret_cast<void*>(pages.first), pages.last - pages.first, MADV_POPULATE_WRITE) == 0;
#else
  return false;
#endif
}

void advise_large_pages(void* p, size_t bytes) {
#ifdef MADV_HUGEPAGE
  // madvise needs a start aligned to the real page size, which can be larger than kPageBytes.
  const long page = ::sysconf(_SC_PAGESIZE);
  if (page <= 0) return;
  const uintptr_t mask = static_cast<uintptr_t>(page) - 1;
  const uintptr_t begin = (reinterpret_cast<uintptr_t>(p) + mask) & ~mask;
  const uintptr_t end = (reinterpret_cast<uintptr_t>(p) + bytes) & ~mask;
  if (end > begin) ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
#else
  (void)p;
  (void)bytes;
#endif
}

// Linux lists its free blocks by order (4 KB pages << order) for each memory zone.
uint64_t free_large_page_bytes() {
  uint64_t large = 0;
  if (!(std::ifstream("/sys/kernel/mm/transparent_hugepage/hpage_pmd_size") >> large) || large < kPageBytes)
    return 0;
  std::ifstream in("/proc/buddyinfo");
  std::string line, word;
  uint64_t total = 0;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    for (int i = 0; i < 4; ++i) fields >> word;  // "Node 0, zone Normal"
    uint64_t count = 0;
    // Each column stands for blocks twice as large as the one before. With large pages of 2097152
    // bytes the first nine columns are skipped, and a 3 in the tenth adds 6291456.
    for (uint64_t block = kPageBytes; fields >> count && block <= (uint64_t{1} << 40); block *= 2)
      if (block >= large) total += count * block;
  }
  return total;
}

// Linux tells both in /proc/meminfo; other systems give no answer here.
std::optional<PhysicalMemory> physical_memory() {
  std::ifstream in("/proc/meminfo");
  std::string line, key;
  std::optional<uint64_t> total, available;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    uint64_t kib = 0;
    // Lines whose second field is not a number are passed over.
    if (!(fields >> key >> kib)) continue;
    if (key == "MemTotal:") total = kib * 1024;
    if (key == "MemAvailable:") available = kib * 1024;
    if (total && available) return PhysicalMemory{*total, *available};
  }
  return std::nullopt;
}

}  // namespace zos
