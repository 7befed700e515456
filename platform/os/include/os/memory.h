#pragma once
// Hints to the system about memory the program is about to fill (they change speed
// only), and the computer's physical memory.

#include <cstddef>
#include <cstdint>
#include <optional>

namespace zos {

// Asks the system to back the whole pages inside [data, data + size) now, so that the
// first writes into a fresh buffer do not each stop for a page fault. Only a hint: false
// where the system does not take it (older kernels), with the memory unchanged.
bool populate_pages(void* data, size_t size);

// Asks for large pages under [p, p + bytes), which will be written soon: a big list then
// costs hundreds of times fewer page faults, which threads filling it side by side would
// otherwise queue for in the kernel. Does nothing where the system has no such hint.
void advise_large_pages(void* p, size_t bytes);

// Bytes the system holds free in whole blocks of at least one large page, so that large
// pages asked for now come without the kernel first compacting memory for them (which
// stalls every thread faulting); 0 where it does not tell or has no large pages.
uint64_t free_large_page_bytes();

struct PhysicalMemory {
  uint64_t total = 0, available = 0;  // bytes
};
// The computer's total and currently available physical memory; none where the system
// does not tell.
std::optional<PhysicalMemory> physical_memory();

}  // namespace zos
