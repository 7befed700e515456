/*
 * Turns decimal text into a tile size, falling back to the default for input it cannot use.
 */
#include "zelphar/tile_points.h"

namespace zelphar {

namespace {

constexpr uint64_t kMinTilePoints = 1000;

}  // namespace

uint64_t parse_tile_points(const char* text) {
  if (!text) return kDefaultTilePoints;
  const char* s = text;
  if (*s == '+') ++s;
  if (*s == '\0') return kDefaultTilePoints;
  uint64_t v = 0;
  for (; *s; ++s) {
    if (*s < '0' || *s > '9') return kDefaultTilePoints;
    const uint64_t d = static_cast<uint64_t>(*s - '0');
    // Checked before the multiply, which would otherwise wrap unnoticed past 64 bits.
    if (v > (UINT64_MAX - d) / 10) return kDefaultTilePoints;
    v = v * 10 + d;
  }
  return v < kMinTilePoints ? kDefaultTilePoints : v;
}

}  // namespace zelphar
