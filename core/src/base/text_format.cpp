#include "zelphar/text_format.h"

#include <cmath>
#include <cstdio>

namespace zelphar {

std::string fixed(double x, int decimals) {
  char buf[64];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::fixed, decimals);
  if (ec != std::errc()) return std::to_string(x);
  return std::string(buf, end);
}

std::string shortest(double x) {
  char buf[64];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, x);
  if (ec != std::errc()) return std::to_string(x);
  return std::string(buf, end);
}

}  // namespace zelphar
