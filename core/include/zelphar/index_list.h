#pragma once
// Point index lists that grow without zeroing: large lists are written on all cores, which
// then also take the fresh pages' first touch (one thread zeroing tens of megabytes costs
// more than the selection or edit that fills them).

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

namespace zelphar {

template <class T>
struct UninitialisedAllocator : std::allocator<T> {
  using std::allocator<T>::allocator;
  template <class U>
  struct rebind {
    using other = UninitialisedAllocator<U>;
  };
  template <class U>
  void construct(U* p) noexcept {
    ::new (static_cast<void*>(p)) U;
  }
  template <class U, class... Args>
  void construct(U* p, Args&&... args) {
    ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
  }
};

using IndexList = std::vector<uint32_t, UninitialisedAllocator<uint32_t>>;
using ByteList = std::vector<uint8_t, UninitialisedAllocator<uint8_t>>;

}  // namespace zelphar
