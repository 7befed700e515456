#pragma once
// Hints about memory the caller owns; they change speed only.

#include <cstddef>

namespace zos {

// Asks for large pages under [p, p + bytes), which will be written soon: a big list then
// costs hundreds of times fewer page faults, which threads filling it side by side would
// otherwise queue for in the kernel. Does nothing where the system has no such hint.
void advise_large_pages(void* p, size_t bytes);

}  // namespace zos
