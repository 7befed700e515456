#pragma once
// Hints to the system about memory the program is about to fill.

#include <cstddef>

namespace zos {

// Asks the system to back the whole pages inside [data, data + size) now, so that the
// first writes into a fresh buffer do not each stop for a page fault. Only a hint: false
// where the system does not take it (older kernels, Windows), with the memory unchanged.
bool populate_pages(void* data, size_t size);

}  // namespace zos
