#pragma once
// A captured picture of the GUI and its pixels, for the tests that look at what was drawn.

#include <epoxy/gl.h>

#include <algorithm>
#include <cstdint>
#include <ostream>
#include <vector>

namespace zelphar_test {

struct Pixel {
  int r, g, b;
  friend bool operator==(const Pixel&, const Pixel&) = default;
};

inline std::ostream& operator<<(std::ostream& os, const Pixel& p) {
  return os << "rgb(" << p.r << "," << p.g << "," << p.b << ")";
}

struct Shot {
  int width = 0, height = 0;
  std::vector<uint8_t> rgba;  // rows from the top
  Pixel at(float x, float y) const {
    const uint8_t* p = &rgba[(static_cast<size_t>(y) * width + static_cast<size_t>(x)) * 4];
    return {p[0], p[1], p[2]};
  }
};

// The bound framebuffer's pixels, turned to rows from the top.
inline Shot read_shot(int width, int height) {
  Shot shot;
  shot.width = width;
  shot.height = height;
  std::vector<uint8_t> bottom_up(static_cast<size_t>(width) * height * 4);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, bottom_up.data());
  shot.rgba.resize(bottom_up.size());
  const size_t row = static_cast<size_t>(width) * 4;
  for (int y = 0; y < height; ++y) std::copy_n(&bottom_up[(height - 1 - y) * row], row, &shot.rgba[y * row]);
  return shot;
}

}  // namespace zelphar_test
