#pragma once
// The window icon: an embedded 512 x 512 RGBA PNG, decoded at start.

#include <cstdint>
#include <span>
#include <vector>

namespace zelphar {

std::span<const uint8_t> icon_png();

struct DecodedImage {
  std::vector<uint8_t> rgba;
  uint32_t width = 0, height = 0;
};

// Empty when the bytes do not decode.
DecodedImage decode_png(std::span<const uint8_t> png);

}  // namespace zelphar
