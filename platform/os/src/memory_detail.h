#pragma once
// What the memory calls of both systems share.

#include <cstddef>
#include <cstdint>

namespace zos::detail {

inline constexpr uintptr_t kPageBytes = 4096;

// The addresses of the whole pages inside [data, data + size): [first, last).
struct WholePages {
  uintptr_t first, last;
};

inline WholePages whole_pages(void* data, size_t size) {
  const uintptr_t begin = reinterpret_cast<uintptr_t>(data);
  return {(begin + kPageBytes - 1) & ~(kPageBytes - 1), (begin + size) & ~(kPageBytes - 1)};
}

}  // namespace zos::detail
