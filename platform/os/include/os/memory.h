#pragma once
// Hints to the system about memory the program is about to fill; they change speed only.

#include <cstddef>

namespace zos {

// Asks the system to back the whole pages inside [data, data + size) now, so that the
// first writes into a fresh buffer do not each stop for a page fault. Only a hint: false
// where the system does not take it (older kernels, Windows), with the memory unchanged.
bool populate_pages(void* data, size_t size);

// Asks for large pages under [p, p + bytes), which will be written soon: a big list then
// costs hundreds of times fewer page faults, which threads filling it side by side would
// otherwise queue for in the kernel. Does nothing where the system has no such hint.
void advise_large_pages(void* p, size_t bytes);

}  // namespace zos
