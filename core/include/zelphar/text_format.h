#pragma once
// Fills "{}" placeholders in a message (the standard library here has no <format>).
// Integers print in plain decimal; floating values go through fixed() or shortest().

#include <charconv>
#include <concepts>
#include <cstdint>
#include <string>
#include <string_view>

namespace zelphar {

// x with exactly `decimals` digits after the point ("2.4").
std::string fixed(double x, int decimals);
// The shortest text that reads back as x ("0.5", "1e+20").
std::string shortest(double x);
// v with its digits grouped by three ("20,000,000").
std::string grouped(uint64_t v);
// v in units of ten thousand when it is a whole number of them ("20万"), else grouped.
std::string in_man(uint64_t v);

namespace detail {
inline std::string piece(std::string_view s) {
  return std::string(s);
}
inline std::string piece(const std::string& s) {
  return s;
}
inline std::string piece(const char* s) {
  return s;
}
template <std::integral I>
std::string piece(I v) {
  if constexpr (std::same_as<I, bool>) {
    return v ? "true" : "false";
  } else {
    char buf[24];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
    (void)ec;
    return std::string(buf, end);
  }
}
inline std::string piece(double v) {
  return shortest(v);
}
inline std::string piece(float v) {
  return shortest(static_cast<double>(v));
}
}  // namespace detail

template <class... Args>
std::string format_text(std::string_view pattern, const Args&... args) {
  const std::string pieces[] = {std::string(), detail::piece(args)...};
  std::string out;
  out.reserve(pattern.size() + 16 * sizeof...(Args));
  size_t next = 1;
  for (size_t i = 0; i < pattern.size(); ++i) {
    if (pattern[i] == '{' && i + 1 < pattern.size() && pattern[i + 1] == '}') {
      if (next <= sizeof...(Args)) out += pieces[next++];
      ++i;
    } else {
      out += pattern[i];
    }
  }
  return out;
}

}  // namespace zelphar
