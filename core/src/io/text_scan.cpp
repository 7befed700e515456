#include "io/text_scan.h"

#include <charconv>
#include <cstdint>
#include <cstdlib>

namespace zelphar::text_scan {

size_t multibyte_space_length(const char* p, const char* end) {
  const auto c = static_cast<unsigned char>(*p);
  const ptrdiff_t left = end - p;
  if (left < 2) return 0;
  const auto c1 = static_cast<unsigned char>(p[1]);
  if (c == 0xC2) return (c1 == 0x85 || c1 == 0xA0) ? 2 : 0;
  if (left < 3) return 0;
  const auto c2 = static_cast<unsigned char>(p[2]);
  if (c == 0xE1) return (c1 == 0x9A && c2 == 0x80) ? 3 : 0;  // U+1680
  if (c == 0xE2) {
    if (c1 == 0x80) {
      // U+2000..U+200A, U+2028, U+2029, U+202F
      return (c2 <= 0x8A || c2 == 0xA8 || c2 == 0xA9 || c2 == 0xAF) && c2 >= 0x80 ? 3 : 0;
    }
    return (c1 == 0x81 && c2 == 0x9F) ? 3 : 0;  // U+205F
  }
  if (c == 0xE3) return (c1 == 0x80 && c2 == 0x80) ? 3 : 0;  // U+3000
  return 0;
}

std::string_view trim_end_slow(std::string_view s) {
  const char* b = s.data();
  const char* e = b + s.size();
  while (e > b) {
    const auto last = static_cast<unsigned char>(e[-1]);
    if (last < 0x80) {
      if (!is_ascii_space(last)) break;
      --e;
      continue;
    }
    // A multi-byte space is 2 or 3 bytes long; test both possible starts.
    if (e - b >= 2 && space_length(e - 2, e) == 2) {
      e -= 2;
    } else if (e - b >= 3 && space_length(e - 3, e) == 3) {
      e -= 3;
    } else {
      break;
    }
  }
  return std::string_view(b, static_cast<size_t>(e - b));
}

std::string_view trim_slow(std::string_view s) {
  const char* b = s.data();
  const char* e = b + s.size();
  while (b < e) {
    const size_t n = space_length(b, e);
    if (n == 0) break;
    b += n;
  }
  return trim_end(std::string_view(b, static_cast<size_t>(e - b)));
}

namespace {

constexpr double kExactPowersOfTen[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                        1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                        1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// Plain "[-]digits[.digits]" with at most 15 significant digits: the mantissa and the
// power of ten are exact doubles, so one division rounds correctly (Clinger's fast path).
// Anything else goes to the general parser.
bool parse_plain_decimal(std::string_view s, double& out) {
  const char* p = s.data();
  const char* end = p + s.size();
  const bool negative = p < end && *p == '-';
  if (negative) ++p;
  uint64_t mantissa = 0;
  int digits = 0, fraction = 0;
  bool point = false;
  for (; p < end; ++p) {
    const char ch = *p;
    if (ch >= '0' && ch <= '9') {
      if (mantissa != 0 || ch != '0') ++digits;
      mantissa = mantissa * 10 + static_cast<uint64_t>(ch - '0');
      if (point) ++fraction;
      if (digits > 15 || fraction > 22) return false;
    } else if (ch == '.' && !point) {
      point = true;
    } else {
      return false;
    }
  }
  const size_t length = s.size() - (negative ? 1 : 0) - (point ? 1 : 0);
  if (length == 0) return false;
  const double v = static_cast<double>(mantissa) / kExactPowersOfTen[fraction];
  out = negative ? -v : v;
  return true;
}

constexpr size_t kShortDecimalDigits = 15;

// The common case of parse_plain_decimal, at most 15 digits in all, in one tight
// scan: the same mantissa and power of ten, so the same double.
bool parse_short_decimal(std::string_view s, double& out) {
  const char* p = s.data();
  const char* end = p + s.size();
  const bool negative = *p == '-';
  p += negative;
  uint64_t mantissa = 0;
  const char* int_begin = p;
  while (p < end && static_cast<unsigned char>(*p - '0') < 10)
    mantissa = mantissa * 10 + static_cast<uint64_t>(*p++ - '0');
  const size_t int_digits = static_cast<size_t>(p - int_begin);
  size_t fraction = 0;
  if (p < end && *p == '.') {
    const char* frac_begin = ++p;
    while (p < end && static_cast<unsigned char>(*p - '0') < 10)
      mantissa = mantissa * 10 + static_cast<uint64_t>(*p++ - '0');
    fraction = static_cast<size_t>(p - frac_begin);
  }
  if (p != end || int_digits + fraction == 0 || int_digits + fraction > kShortDecimalDigits) return false;
  const double v = static_cast<double>(mantissa) / kExactPowersOfTen[fraction];
  out = negative ? -v : v;
  return true;
}

}  // namespace

bool parse_decimal(std::string_view s, double& out) {
  if (s.empty()) return false;
  if (parse_short_decimal(s, out) || parse_plain_decimal(s, out)) return true;
  // from_chars takes no '+'; one leading plus is part of the accepted syntax.
  if (s[0] == '+') {
    s.remove_prefix(1);
    if (s.empty() || s[0] == '-' || s[0] == '+') return false;
  }
  const char* b = s.data();
  const char* e = b + s.size();
  double v = 0;
  auto [ptr, ec] = std::from_chars(b, e, v, std::chars_format::general);
  if (ptr != e) return false;
  if (ec == std::errc::result_out_of_range) {
    // Overflow reads as infinity, underflow as (nearly) zero, as strtod gives them.
    const std::string copy(s);
    v = std::strtod(copy.c_str(), nullptr);
  } else if (ec != std::errc()) {
    return false;
  }
  out = v;
  return true;
}

}  // namespace zelphar::text_scan
