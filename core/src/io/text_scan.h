#pragma once
// Byte-level scanning of UTF-8 text shared by the text, SIMA and world-file readers.
// Scanning raw bytes gives the same answers as decoding first: white space is only ever
// a valid sequence, and a valid sequence never starts inside another one.

#include <cstddef>
#include <string>
#include <string_view>

namespace zelphar::text_scan {

inline bool is_ascii_space(unsigned char c) {
  return c == ' ' || (c >= 0x09 && c <= 0x0D);
}

// space_length for a character that starts with a byte of 0x80 or above.
size_t multibyte_space_length(const char* p, const char* end);

// Length in bytes of the white-space character at p (0 when none starts there).
// White space is the Unicode set: U+0009..U+000D, U+0020, U+0085, U+00A0, U+1680,
// U+2000..U+200A, U+2028, U+2029, U+202F, U+205F, U+3000.
inline size_t space_length(const char* p, const char* end) {
  const auto c = static_cast<unsigned char>(*p);
  if (c < 0x80) return is_ascii_space(c) ? 1 : 0;
  return multibyte_space_length(p, end);
}

std::string_view trim_slow(std::string_view s);
std::string_view trim_end_slow(std::string_view s);

// Every byte of a multi-byte character is 0x80 or above, so an end that is a plain
// ASCII non-space byte needs no closer look.
inline bool may_end_in_space(unsigned char c) {
  return c >= 0x80 || is_ascii_space(c);
}

inline std::string_view trim(std::string_view s) {
  if (!s.empty() && !may_end_in_space(static_cast<unsigned char>(s.front())) &&
      !may_end_in_space(static_cast<unsigned char>(s.back())))
    return s;
  return trim_slow(s);
}

inline std::string_view trim_end(std::string_view s) {
  if (!s.empty() && !may_end_in_space(static_cast<unsigned char>(s.back()))) return s;
  return trim_end_slow(s);
}

// A decimal floating-point number filling the whole of s: optional sign, digits with an
// optional point, optional exponent ("inf" and "nan" read as themselves).
bool parse_decimal(std::string_view s, double& out);

// The UTF-8 byte-order mark.
inline constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";

}  // namespace zelphar::text_scan
