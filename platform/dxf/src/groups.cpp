#include "groups.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <type_traits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace dxf::detail {

namespace {

// The range is checked on the double: converting one outside int64's range (or NaN) is undefined.
bool whole_int64(double d, int64_t& out) {
  constexpr double kLimit = 9223372036854775808.0;  // 2^63
  if (!(d >= -kLimit && d < kLimit) || std::trunc(d) != d) return false;
  out = static_cast<int64_t>(d);
  return true;
}

ValueType value_type_of(int code) {
  if (code >= 0 && code <= 9) return ValueType::String;
  if (code >= 10 && code <= 59) return ValueType::Real;
  if (code >= 60 && code <= 79) return ValueType::Int;
  if (code >= 90 && code <= 99) return ValueType::Int;
  if (code >= 110 && code <= 149) return ValueType::Real;
  if (code >= 160 && code <= 179) return ValueType::Int;
  if (code >= 210 && code <= 239) return ValueType::Real;
  if (code >= 270 && code <= 289) return ValueType::Int;
  if (code >= 290 && code <= 299) return ValueType::Bool;
  if (code >= 310 && code <= 319) return ValueType::Binary;
  if (code >= 370 && code <= 389) return ValueType::Int;
  if (code >= 400 && code <= 409) return ValueType::Int;
  if (code >= 420 && code <= 429) return ValueType::Int;
  if (code >= 440 && code <= 459) return ValueType::Int;
  if (code >= 460 && code <= 469) return ValueType::Real;
  if (code == 1004) return ValueType::Binary;
  if (code >= 1010 && code <= 1059) return ValueType::Real;
  if (code >= 1060 && code <= 1071) return ValueType::Int;
  return ValueType::String;
}

// The type of every code up to the highest defined one, looked up once per group.
constexpr int kTypedCodes = 1072;
const std::array<ValueType, kTypedCodes> kValueTypes = [] {
  std::array<ValueType, kTypedCodes> t{};
  for (int c = 0; c < kTypedCodes; ++c) t[static_cast<size_t>(c)] = value_type_of(c);
  return t;
}();

}  // namespace

ValueType value_type(int code) {
  return code >= 0 && code < kTypedCodes ? kValueTypes[static_cast<size_t>(code)] : ValueType::String;
}

namespace {

// Bytes of each binary integer value, by group code.
size_t binary_int_size(int code) {
  if ((code >= 90 && code <= 99) || (code >= 420 && code <= 429) || (code >= 440 && code <= 459) ||
      code == 1071)
    return 4;
  if (code >= 160 && code <= 169) return 8;
  return 2;
}

bool known_binary_code(int code) {
  return (code >= 0 && code <= 369) || (code >= 370 && code <= 481) || code == 999 ||
         (code >= 1000 && code <= 1071);
}

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

bool is_blank(char c) {
  return c == ' ' || c == '\t' || c == '\r';
}

// Plain decimals of up to 15 digits ("-11404.168"), the bulk of a drawing's numbers:
// the digits and the power of ten are exact doubles, so one division rounds exactly as
// from_chars would. Anything else (exponents, long mantissas) returns false.
constexpr double kPowers[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                              1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};

bool parse_short_decimal(std::string_view s, double& out) {
  size_t i = 0;
  const bool negative = !s.empty() && s[0] == '-';
  if (negative) ++i;
  uint64_t mantissa = 0;
  int digits = 0, fraction = 0;
  bool point = false;
  for (; i < s.size(); ++i) {
    const char c = s[i];
    if (c >= '0' && c <= '9') {
      mantissa = mantissa * 10 + static_cast<uint64_t>(c - '0');
      if (point) ++fraction;
      if (++digits > 15) return false;
    } else if (c == '.' && !point) {
      point = true;
    } else {
      return false;
    }
  }
  if (digits == 0) return false;
  const double v = static_cast<double>(mantissa) / kPowers[fraction];
  out = negative ? -v : v;
  return true;
}

template <class T>
bool parse_number(std::string_view s, T& out) {
  if constexpr (std::is_same_v<T, double>) {
    if (parse_short_decimal(s, out)) return true;
  }
  // Most values have no blanks: try them as they stand before trimming.
  if (!s.empty() && !is_blank(s.front()) && s.front() != '+') {
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
    if (ec == std::errc() && end == s.data() + s.size()) return true;
  }
  s = trim(s);
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  if (s.empty()) return false;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
  return ec == std::errc() && end == s.data() + s.size();
}

// Group codes are right-aligned digits ("  10"); anything else goes the general way.
bool parse_code(std::string_view s, int& code) {
  size_t i = 0;
  while (i < s.size() && s[i] == ' ') ++i;
  int v = 0;
  size_t digits = 0;
  while (i < s.size() && s[i] >= '0' && s[i] <= '9' && digits < 5) {
    v = v * 10 + (s[i] - '0');
    ++i;
    ++digits;
  }
  if (digits > 0 && digits < 5 && (i == s.size() || is_blank(s[i]))) {
    while (i < s.size() && is_blank(s[i])) ++i;
    if (i == s.size()) {
      code = v;
      return true;
    }
  }
  return parse_number(s, code);
}

}  // namespace

GroupSource::GroupSource(std::string_view bytes) : data_(bytes) {
  if (data_.substr(0, kBinarySentinel.size()) == kBinarySentinel) {
    binary_ = true;
    pos_ = kBinarySentinel.size();
    // The first group is (0, "SECTION"): a zero byte then the text in R12, two zero
    // bytes in later versions.
    wide_codes_ = data_.size() > pos_ + 1 && data_[pos_] == 0 && data_[pos_ + 1] == 0;
  } else if (data_.substr(0, 3) == "\xEF\xBB\xBF") {
    pos_ = 3;
  }
}

GroupSource::GroupSource(std::string_view bytes, size_t begin, size_t end)
    : data_(bytes.substr(0, end)), pos_(begin), piece_(true) {}

bool GroupSource::fail(std::string text) {
  error_ = std::move(text);
  return false;
}

std::string GroupSource::where() const {
  return binary_ ? std::to_string(group_start_) + "バイト目" : std::to_string(group_start_) + "行目";
}

namespace {

bool is_digit(char c) {
  return static_cast<unsigned char>(c - '0') < 10;
}

// The end of the line starting at p: its '\n', or `end`. Most lines are short: one
// 16-byte compare finds their end.
const char* line_end(const char* p, const char* end) {
#if defined(__SSE2__)
  if (end - p >= 16) {
    const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const unsigned mask =
        static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(chunk, _mm_set1_epi8('\n'))));
    if (mask != 0) return p + __builtin_ctz(mask);
    p += 16;
  }
#endif
  const void* nl = std::memchr(p, '\n', static_cast<size_t>(end - p));
  return nl ? static_cast<const char*>(nl) : end;
}

// Room the fast path needs after a group start to read without bounds checks: a code
// line of up to 5 bytes and then a number of up to 17 characters with its line end.
constexpr ptrdiff_t kFastRoom = 48;

// p at the '\r' or '\n' after a value: past its "\n" or "\r\n", or null for anything else.
const char* past_line_end(const char* p) {
  if (*p == '\r') ++p;
  return *p == '\n' ? p + 1 : nullptr;
}

// The plain decimal of parse_short_decimal read straight off the buffer, up to the end of
// its line; null when the line holds anything else (the general way then reads it).
// Reads at most 20 bytes.
const char* scan_short_decimal(const char* p, double& out) {
  const bool negative = *p == '-';
  p += negative;
  uint64_t mantissa = 0;
  int digits = 0, fraction = 0;
  for (; is_digit(*p); ++p) {
    mantissa = mantissa * 10 + static_cast<uint64_t>(*p - '0');
    if (++digits > 15) return nullptr;
  }
  if (*p == '.') {
    for (++p; is_digit(*p); ++p) {
      mantissa = mantissa * 10 + static_cast<uint64_t>(*p - '0');
      ++fraction;
      if (++digits > 15) return nullptr;
    }
  }
  if (digits == 0) return nullptr;
  const char* next = past_line_end(p);
  if (!next) return nullptr;
  const double v = static_cast<double>(mantissa) / kPowers[fraction];
  out = negative ? -v : v;
  return next;
}

// Any other number written without blanks or '+', as parse_number reads it: from_chars,
// which rounds exactly, over the whole line.
const char* scan_long_decimal(const char* p, const char* end, double& out) {
  const char* nl = line_end(p, end);
  if (nl == end) return nullptr;
  const char* last = nl > p && nl[-1] == '\r' ? nl - 1 : nl;
  if (last == p || is_blank(*p) || *p == '+') return nullptr;
  const auto [stop, ec] = std::from_chars(p, last, out);
  return ec == std::errc() && stop == last ? nl + 1 : nullptr;
}

// An integer of up to 18 digits as from_chars reads it, up to the end of its line.
const char* scan_integer(const char* p, int64_t& out) {
  const bool negative = *p == '-';
  p += negative;
  int64_t v = 0;
  int digits = 0;
  for (; is_digit(*p); ++p) {
    if (++digits > 18) return nullptr;
    v = v * 10 + (*p - '0');
  }
  if (digits == 0) return nullptr;
  const char* next = past_line_end(p);
  if (!next) return nullptr;
  out = negative ? -v : v;
  return next;
}

// A code line of three right-aligned places ("  0", " 10", "330"), the common form,
// then its line end: the code, and the value's start; null for any other form.
const char* scan_code3(const char* p, int& code) {
  const char a = p[0], b = p[1], c = p[2];
  if (!is_digit(c)) return nullptr;
  code = c - '0';
  if (is_digit(b)) {
    code += 10 * (b - '0');
    if (is_digit(a)) {
      code += 100 * (a - '0');
    } else if (a != ' ') {
      return nullptr;
    }
  } else if (a != ' ' || b != ' ') {
    return nullptr;
  }
  return past_line_end(p + 3);
}

// Any code of 1 to 4 digits after spaces, then its line end.
const char* scan_code(const char* p, const char* end, int& code) {
  while (p < end && *p == ' ') ++p;
  const char* const digits = p;
  code = 0;
  while (p < end && p - digits < 4 && is_digit(*p)) code = code * 10 + (*p++ - '0');
  if (p == digits || end - p < 2) return nullptr;
  return past_line_end(p);
}

}  // namespace

// The common shape read in one pass over the bytes: a code of 1 to 4 digits after
// spaces, then a value whose line ends in "\n" or "\r\n". Anything else, and the last
// bytes of the data, go the general way, which gives the same groups and the messages.
bool GroupSource::next_ascii(Group& g) {
  const char* const begin = data_.data();
  const char* const end = begin + data_.size();
  const char* const start = begin + pos_;
  if (end - start < kFastRoom) return next_ascii_general(g);
  int code = 0;
  const char* value = scan_code3(start, code);
  if (!value) value = scan_code(start, start + 8, code);
  if (!value || end - value < kFastRoom - 8) return next_ascii_general(g);
  const char* next = nullptr;
  switch (value_type(code)) {
    case ValueType::Real:
      next = scan_short_decimal(value, g.real);
      if (!next) next = scan_long_decimal(value, end, g.real);
      break;
    case ValueType::Int:
    case ValueType::Bool:
      next = scan_integer(value, g.integer);
      break;
    default: {
      const char* nl = line_end(value, end);
      if (nl != end) next = nl + 1;
      break;
    }
  }
  if (!next) return next_ascii_general(g);
  size_t len = static_cast<size_t>(next - 1 - value);
  if (len > 0 && value[len - 1] == '\r') --len;
  g.code = code;
  g.text = std::string_view(value, len);
  if (code == 0) g.text = trim(g.text);
  pos_ = static_cast<size_t>(next - begin);
  group_start_ = line_ + 1;
  line_ += 2;
  return true;
}

bool GroupSource::next_ascii_general(Group& g) {
  auto take_line = [this](std::string_view& line) {
    if (pos_ >= data_.size()) return false;
    const size_t nl = data_.find('\n', pos_);
    const size_t end = nl == std::string_view::npos ? data_.size() : nl;
    line = data_.substr(pos_, end - pos_);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    pos_ = nl == std::string_view::npos ? data_.size() : nl + 1;
    ++line_;
    return true;
  };
  std::string_view code_line;
  if (!take_line(code_line)) return false;
  int code = 0;
  const bool code_read = parse_code(code_line, code);
  if (!code_read && trim(code_line).empty()) {
    // Blank lines after the last group are common; anywhere else they break the pairs.
    if (!piece_ && data_.find_first_not_of(" \t\r\n", pos_) == std::string_view::npos) return false;
    return fail("DXFの" + std::to_string(line_) + "行目が空です");
  }
  group_start_ = line_;
  if (!code_read || code < 0)
    return fail("DXFの" + std::to_string(line_) + "行目のグループコードが正しくありません");
  std::string_view value;
  if (!take_line(value))
    return fail("DXFが途中で切れています（" + std::to_string(line_) + "行目の値がありません）");
  g.code = code;
  g.text = code == 0 ? trim(value) : value;
  switch (value_type(code)) {
    case ValueType::Real:
      if (!parse_number(value, g.real))
        return fail("DXFの" + std::to_string(line_) + "行目の数値が正しくありません");
      break;
    case ValueType::Int:
    case ValueType::Bool:
      if (!parse_number(value, g.integer)) {
        // Some writers put integers as "1.0"; take them when they are whole.
        double d = 0;
        if (!parse_number(value, d) || !whole_int64(d, g.integer))
          return fail("DXFの" + std::to_string(line_) + "行目の数値が正しくありません");
      }
      break;
    default:
      break;
  }
  return true;
}

bool GroupSource::next_binary(Group& g) {
  const size_t n = data_.size();
  if (pos_ >= n) return false;
  group_start_ = pos_;
  const auto* b = reinterpret_cast<const unsigned char*>(data_.data());
  int code = 0;
  if (wide_codes_) {
    if (pos_ + 2 > n) return fail("バイナリDXFが途中で切れています");
    code = b[pos_] | (b[pos_ + 1] << 8);
    pos_ += 2;
  } else {
    code = b[pos_++];
    if (code == 255) {
      if (pos_ + 2 > n) return fail("バイナリDXFが途中で切れています");
      code = b[pos_] | (b[pos_ + 1] << 8);
      pos_ += 2;
    }
  }
  if (!known_binary_code(code))
    return fail("バイナリDXFのグループコード" + std::to_string(code) + "が読めません（" + where() + "）");
  g.code = code;
  g.text = {};
  switch (value_type(code)) {
    case ValueType::String: {
      const size_t end = data_.find('\0', pos_);
      if (end == std::string_view::npos) return fail("バイナリDXFが途中で切れています");
      g.text = data_.substr(pos_, end - pos_);
      pos_ = end + 1;
      break;
    }
    case ValueType::Real: {
      if (pos_ + 8 > n) return fail("バイナリDXFが途中で切れています");
      uint64_t bits = 0;
      for (int i = 7; i >= 0; --i) bits = (bits << 8) | b[pos_ + i];
      std::memcpy(&g.real, &bits, 8);
      pos_ += 8;
      break;
    }
    case ValueType::Int: {
      const size_t size = binary_int_size(code);
      if (pos_ + size > n) return fail("バイナリDXFが途中で切れています");
      uint64_t bits = 0;
      for (size_t i = size; i-- > 0;) bits = (bits << 8) | b[pos_ + i];
      // Sign-extend: colour 62 is negative for layers that are off.
      const unsigned shift = static_cast<unsigned>(64 - 8 * size);
      g.integer = static_cast<int64_t>(bits << shift) >> shift;
      pos_ += size;
      break;
    }
    case ValueType::Bool:
      if (pos_ + 1 > n) return fail("バイナリDXFが途中で切れています");
      g.integer = b[pos_++];
      break;
    case ValueType::Binary: {
      if (pos_ + 1 > n) return fail("バイナリDXFが途中で切れています");
      const size_t len = b[pos_++];
      if (pos_ + len > n) return fail("バイナリDXFが途中で切れています");
      g.text = data_.substr(pos_, len);
      pos_ += len;
      break;
    }
  }
  return true;
}

}  // namespace dxf::detail
