#pragma once
// The keys of the view's cached images: the bytes of everything an image was drawn from,
// compared whole, so the image is drawn again exactly when one of them changed.

#include <cstdint>
#include <type_traits>
#include <vector>

namespace zelphar {

template <class T>
void add_key_bytes(std::vector<uint8_t>& key, const T& value) {
  static_assert(std::is_trivially_copyable_v<T>);
  const auto* b = reinterpret_cast<const uint8_t*>(&value);
  key.insert(key.end(), b, b + sizeof(T));
}

}  // namespace zelphar
