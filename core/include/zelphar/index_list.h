#pragma once
// Point index lists that grow without zeroing: large lists are written on all cores, which
// then also take the fresh pages' first touch (one thread zeroing tens of megabytes costs
// more than the selection or edit that fills them).

#include <cstdint>
#include <memory>
#include <type_traits>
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
  // Plain records (positions, cell entries) are left as the memory holds them too, default
  // member values and all: they are of implicit lifetime, and each slot is written first.
  template <class U>
  void construct([[maybe_unused]] U* p) noexcept {
    if constexpr (!(std::is_trivially_copyable_v<U> && std::is_trivially_destructible_v<U>))
      ::new (static_cast<void*>(p)) U;
  }
  template <class U, class... Args>
  void construct(U* p, Args&&... args) {
    ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
  }
};

// Any working array that is filled on all cores before it is read.
template <class T>
using FreshVector = std::vector<T, UninitialisedAllocator<T>>;

using IndexList = std::vector<uint32_t, UninitialisedAllocator<uint32_t>>;
using ByteList = std::vector<uint8_t, UninitialisedAllocator<uint8_t>>;

}  // namespace zelphar
