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

std::string grouped(uint64_t v) {
  const std::string digits = detail::piece(v);
  std::string out;
  for (size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
    out += digits[i];
  }
  return out;
}

std::string in_man(uint64_t v) {
  constexpr uint64_t kMan = 10'000;
  if (v >= kMan && v % kMan == 0) return detail::piece(v / kMan) + "万";
  return grouped(v);
}

}  // namespace zelphar
