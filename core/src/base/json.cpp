/*
 * Parses JSON text into a tree of values by recursive descent. parse_json_document checks the
 * size, then parse_json_value looks at the first byte of a value and picks the reader for it; the
 * array and object readers call it again one level deeper. One JsonCursor passes by reference
 * through them all and carries the read position and the running count of values, so a reader must
 * leave the position just past what it consumed. The first error ends the parse and comes back as
 * a message instead of a tree.
 */
#include "zelphar/json.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <optional>

#include "zelphar/text_format.h"
#include "zelphar/utf8.h"

namespace zelphar {

namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

bool is_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

void skip_space(JsonCursor& c) {
  while (c.pos < c.bytes.size() && is_space(c.bytes[c.pos])) ++c.pos;
}

// Position of the byte at `pos` in characters from 1.
size_t char_position(std::string_view bytes, size_t pos) {
  // Continuation bytes (10xxxxxx) are skipped: after one three-byte character, byte 3 is character
  // 2.
  size_t chars = 0;
  for (size_t i = 0; i < pos && i < bytes.size(); ++i)
    if ((static_cast<unsigned char>(bytes[i]) & 0xC0) != 0x80) ++chars;
  return chars + 1;
}

Error at_position(const JsonCursor& c) {
  return Error{format_text("JSONの{}文字目が正しくありません", char_position(c.bytes, c.pos))};
}

// Does not check for surrogates: read_unicode_escape replaces unpaired ones first, and a joined
// pair gives at most U+10FFFF. U+00E9 becomes C3 A9.
void append_utf8(std::string& out, uint32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Four bytes as a hexadecimal number; a leading plus sign is accepted.
std::optional<uint32_t> hex4(std::string_view s) {
  if (s.size() != 4) return std::nullopt;
  if (s.front() == '+') s.remove_prefix(1);
  uint32_t v = 0;
  for (char ch : s) {
    const int d = hex_digit(ch);
    if (d < 0) return std::nullopt;
    v = v * 16 + static_cast<uint32_t>(d);
  }
  return v;
}

// After "\u": appends one character and advances past the escape (and a second one that
// completes a surrogate pair).
Status read_unicode_escape(JsonCursor& c, std::string& out) {
  // The position never passes the end, so the subtraction cannot wrap.
  if (c.bytes.size() - c.pos < 4) return Error{"JSONの文字が途中で切れています"};
  const auto code = hex4(c.bytes.substr(c.pos, 4));
  if (!code) return Error{"JSONの文字が正しくありません"};
  c.pos += 4;
  uint32_t cp = *code;
  // A high surrogate is joined only with a low one escaped right after it. Otherwise the position
  // stays before the next escape, and read_string reads that as a character of its own.
  if (cp >= 0xD800 && cp <= 0xDBFF && c.bytes.size() - c.pos >= 6 && c.bytes[c.pos] == '\\' &&
      c.bytes[c.pos + 1] == 'u') {
    const auto low = hex4(c.bytes.substr(c.pos + 2, 4));
    if (low && *low >= 0xDC00 && *low <= 0xDFFF) {
      // Each half carries ten bits: D83D and DE00 give 0x10000 + 0x3D * 1024 + 0x200 = 0x1F600.
      cp = 0x10000 + (cp - 0xD800) * 1024 + (*low - 0xDC00);
      c.pos += 6;
    }
  }
  if (cp >= 0xD800 && cp <= 0xDFFF) {
    out += kReplacement;
  } else {
    append_utf8(out, cp);
  }
  return {};
}

// After the opening quotation mark.
Result<std::string> read_string(JsonCursor& c) {
  std::string raw;
  for (;;) {
    if (c.pos >= c.bytes.size()) return Error{"JSONの文字列が閉じていません"};
    const char ch = c.bytes[c.pos++];
    // utf8_lossy gets the whole string, since the loop copies single bytes and a multi-byte
    // character is complete only once they are together.
    if (ch == '"') return utf8_lossy(raw);
    if (ch != '\\') {
      raw += ch;
      continue;
    }
    if (c.pos >= c.bytes.size()) return Error{"JSONの文字列が途中で切れています"};
    const char e = c.bytes[c.pos++];
    switch (e) {
      // Backspace and form feed become a space, so their short escapes put no control character in
      // the text.
      case 'b':
      case 'f':
        raw += ' ';
        break;
      case 'n':
        raw += '\n';
        break;
      case 'r':
        raw += '\r';
        break;
      case 't':
        raw += '\t';
        break;
      case 'u':
        if (Status s = read_unicode_escape(c, raw); !s) return s.err();
        break;
      default:
        // Covers the quotation mark, the backslash and the slash, and also unknown escapes: the
        // backslash is dropped and the byte stays.
        raw += e;
        break;
    }
  }
}

bool is_number_byte(char ch) {
  return (ch >= '0' && ch <= '9') || ch == '+' || ch == '-' || ch == '.' || ch == 'e' || ch == 'E';
}

// Optional sign, digits with an optional fraction (at least one digit), optional
// exponent with optional sign and digits.
bool well_formed_number(std::string_view s) {
  size_t i = 0;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
  size_t digits = 0;
  while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i, ++digits;
  if (i < s.size() && s[i] == '.') {
    ++i;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i, ++digits;
  }
  // Digits are counted on both sides of the point, so "5." and ".5" pass and a lone "." fails.
  if (digits == 0) return false;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    size_t exp_digits = 0;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i, ++exp_digits;
    if (exp_digits == 0) return false;
  }
  return i == s.size();
}

// from_chars leaves the value alone when it is out of range: overflow means infinity,
// underflow zero. Which one follows from the decimal exponent of the first nonzero digit.
double out_of_range_value(std::string_view s) {
  const bool negative = s.front() == '-';
  long long lead = 0;  // decimal exponent of the first nonzero digit
  bool seen_point = false, seen_nonzero = false;
  long long int_digits = 0, zeros_after_point = 0;
  size_t i = (s.front() == '-' || s.front() == '+') ? 1 : 0;
  for (; i < s.size() && s[i] != 'e' && s[i] != 'E'; ++i) {
    if (s[i] == '.') {
      seen_point = true;
    } else if (!seen_nonzero && s[i] == '0') {
      if (seen_point) ++zeros_after_point;
    } else {
      if (!seen_nonzero) seen_nonzero = true;
      if (!seen_point) ++int_digits;
    }
  }
  // For 123 this is 2; for 0.004, with two zeros after the point, it is -3.
  lead = seen_nonzero && int_digits > 0 ? int_digits - 1 : -(zeros_after_point + 1);
  long long exponent = 0;
  if (i < s.size()) {
    ++i;
    bool neg_exp = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) neg_exp = s[i++] == '-';
    // Capped at each digit so that a very long exponent cannot overflow.
    for (; i < s.size(); ++i) exponent = std::min<long long>(exponent * 10 + (s[i] - '0'), 1'000'000'000);
    if (neg_exp) exponent = -exponent;
  }
  // Only values from_chars found out of range get here, so the sign of the sum is enough: 1e400
  // gives 400 and infinity, 1e-400 gives -400 and zero.
  const double magnitude = lead + exponent > 0 ? std::numeric_limits<double>::infinity() : 0.0;
  return negative ? -magnitude : magnitude;
}

Result<double> read_number(JsonCursor& c) {
  const size_t start = c.pos;
  while (c.pos < c.bytes.size() && is_number_byte(c.bytes[c.pos])) ++c.pos;
  // The longest run of number bytes must be well formed as a whole, so 1-2 is an error and not a 1
  // with something left over.
  const std::string_view run = c.bytes.substr(start, c.pos - start);
  if (!well_formed_number(run)) return Error{"JSONの数値が正しくありません"};
  std::string_view digits = run;
  // from_chars takes a minus sign but no plus sign.
  if (digits.front() == '+') digits.remove_prefix(1);
  double v = 0;
  const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), v);
  if (ec == std::errc::result_out_of_range) return out_of_range_value(run);
  if (ec != std::errc() || end != digits.data() + digits.size()) return Error{"JSONの数値が正しくありません"};
  return v;
}

Status count_value(JsonCursor& c) {
  // The count lives in the cursor, so the limit holds for the whole document and not for each
  // array or object.
  if (++c.values > kMaxJsonValues) return Error{format_text(kJsonTooManyValuesText, in_man(kMaxJsonValues))};
  return {};
}

Result<JsonValue> read_array(JsonCursor& c, int depth) {
  JsonValue out;
  out.kind = JsonValue::Kind::Array;
  skip_space(c);
  if (c.pos < c.bytes.size() && c.bytes[c.pos] == ']') {
    ++c.pos;
    return out;
  }
  for (;;) {
    // A comma must be followed by another value: in [1,] this call meets the bracket and fails.
    auto item = parse_json_value(c, depth + 1);
    if (!item) return item.err();
    out.items.push_back(std::move(*item));
    skip_space(c);
    if (c.pos >= c.bytes.size()) return Error{"JSONの配列が閉じていません"};
    const char ch = c.bytes[c.pos++];
    if (ch == ']') return out;
    if (ch != ',') return Error{"JSONの配列が閉じていません"};
  }
}

Result<JsonValue> read_object(JsonCursor& c, int depth) {
  JsonValue out;
  out.kind = JsonValue::Kind::Object;
  skip_space(c);
  if (c.pos < c.bytes.size() && c.bytes[c.pos] == '}') {
    ++c.pos;
    return out;
  }
  for (;;) {
    // The name goes through the general parser, so it counts as a value too: an object with two
    // plain members adds five to the count.
    auto name = parse_json_value(c, depth + 1);
    if (!name) return name.err();
    if (!name->is_string()) return Error{"JSONの名前が文字ではありません"};
    skip_space(c);
    if (c.pos >= c.bytes.size() || c.bytes[c.pos] != ':')
      return Error{format_text("JSONの{}文字目に、「{}」が必要です", char_position(c.bytes, c.pos), ":")};
    ++c.pos;
    auto value = parse_json_value(c, depth + 1);
    if (!value) return value.err();
    // Repeated names are all kept, in the order read; member() returns the first of them.
    out.members.push_back(JsonMember{std::move(name->text), std::move(*value)});
    skip_space(c);
    if (c.pos >= c.bytes.size()) return Error{"JSONの{}が閉じていません"};
    const char ch = c.bytes[c.pos++];
    if (ch == '}') return out;
    if (ch != ',') return Error{"JSONの{}が閉じていません"};
  }
}

Result<JsonValue> read_literal(JsonCursor& c) {
  const struct {
    std::string_view text;
    JsonValue::Kind kind;
    bool value;
  } literals[] = {{"true", JsonValue::Kind::Bool, true},
                  {"false", JsonValue::Kind::Bool, false},
                  {"null", JsonValue::Kind::Null, false}};
  for (const auto& l : literals) {
    // Only the letters are compared. In truex the x is left for the caller, which fails on finding
    // it where a comma, a closing bracket or the end should be.
    if (c.bytes.substr(c.pos, l.text.size()) == l.text) {
      c.pos += l.text.size();
      JsonValue v;
      v.kind = l.kind;
      v.boolean = l.value;
      return v;
    }
  }
  return at_position(c);
}

}  // namespace

// The pointer leads into this value's own members, so it is good only while they stay in place;
// null means no such name.
const JsonValue* JsonValue::member(std::string_view name) const {
  for (const auto& [n, v] : members)
    if (n == name) return &v;
  return nullptr;
}

Result<JsonValue> parse_json_value(JsonCursor& c, int depth) {
  // Tested before anything is read, which bounds the recursion and so the stack. The outermost
  // value has depth 0.
  if (depth >= kMaxJsonDepth) return Error{kJsonTooDeepText};
  skip_space(c);
  if (c.pos >= c.bytes.size()) return at_position(c);
  if (Status s = count_value(c); !s) return s.err();
  const char ch = c.bytes[c.pos];
  if (ch == '"') {
    ++c.pos;
    auto text = read_string(c);
    if (!text) return text.err();
    JsonValue v;
    v.kind = JsonValue::Kind::String;
    v.text = std::move(*text);
    return v;
  }
  if (ch == '[') {
    ++c.pos;
    return read_array(c, depth);
  }
  if (ch == '{') {
    ++c.pos;
    return read_object(c, depth);
  }
  if (ch == 't' || ch == 'f' || ch == 'n') return read_literal(c);
  // A plus sign or a point cannot start a value here, although well_formed_number would accept
  // either.
  if (ch == '-' || (ch >= '0' && ch <= '9')) {
    auto n = read_number(c);
    if (!n) return n.err();
    JsonValue v;
    v.kind = JsonValue::Kind::Number;
    v.number = *n;
    return v;
  }
  return at_position(c);
}

Result<JsonValue> parse_json_document(std::string_view bytes) {
  if (bytes.size() > kMaxJsonBytes) return Error{format_text(kJsonTooLargeText, kMaxJsonBytes >> 20)};
  JsonCursor c{bytes, 0, 0};
  auto v = parse_json_value(c, 0);
  if (!v) return v;
  skip_space(c);
  // Only white space may follow the outermost value, so two values in a row are refused.
  if (c.pos < bytes.size()) return Error{kJsonTrailingText};
  return v;
}

}  // namespace zelphar
