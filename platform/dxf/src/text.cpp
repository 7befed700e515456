#include "text.h"

#include <cstdint>
#include <optional>

#include "os/text_convert.h"

namespace dxf::detail {

namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

void append_utf8(std::string& out, uint32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// Length of the valid UTF-8 sequence at s[i], or 0.
size_t utf8_length(std::string_view s, size_t i) {
  const auto b = static_cast<unsigned char>(s[i]);
  if (b < 0x80) return 1;
  size_t len = 0;
  uint32_t c = 0;
  if (b >= 0xC2 && b <= 0xDF) {
    len = 2;
    c = b & 0x1F;
  } else if (b >= 0xE0 && b <= 0xEF) {
    len = 3;
    c = b & 0x0F;
  } else if (b >= 0xF0 && b <= 0xF4) {
    len = 4;
    c = b & 0x07;
  } else {
    return 0;
  }
  if (i + len > s.size()) return 0;
  for (size_t k = 1; k < len; ++k) {
    const auto cb = static_cast<unsigned char>(s[i + k]);
    if ((cb & 0xC0) != 0x80) return 0;
    c = (c << 6) | (cb & 0x3F);
  }
  if ((len == 3 && (c < 0x800 || (c >= 0xD800 && c <= 0xDFFF))) ||
      (len == 4 && (c < 0x10000 || c > 0x10FFFF)))
    return 0;
  return len;
}

std::string sanitize_utf8(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size();) {
    const size_t len = utf8_length(s, i);
    if (len == 0) {
      out += kReplacement;
      ++i;
    } else {
      out.append(s.substr(i, len));
      i += len;
    }
  }
  return out;
}

// Shift_JIS (code page 932) is what old Japanese drawings without a stated code page
// were written in.
constexpr unsigned kShiftJisCodePage = 932;

std::string convert(std::string_view raw, unsigned code_page) {
  std::optional<std::string> text = zos::code_page_to_utf8(raw, code_page);
  return text ? *text : sanitize_utf8(raw);
}

// The number of "ANSI_1252"; 0 when it is none.
unsigned code_page_number(std::string_view digits) {
  unsigned n = 0;
  if (digits.empty() || digits.size() > 5) return 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return 0;
    n = n * 10 + static_cast<unsigned>(c - '0');
  }
  return n;
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// \U+XXXX escapes of pre-R2007 drawings.
std::string decode_unicode_escapes(const std::string& s) {
  if (s.find("\\U+") == std::string::npos && s.find("\\u+") == std::string::npos) return s;
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '\\' && i + 6 < s.size() && (s[i + 1] == 'U' || s[i + 1] == 'u') && s[i + 2] == '+') {
      uint32_t c = 0;
      bool ok = true;
      for (size_t k = 3; k < 7; ++k) {
        const int h = hex_value(s[i + k]);
        if (h < 0) {
          ok = false;
          break;
        }
        c = c * 16 + static_cast<uint32_t>(h);
      }
      if (ok) {
        if (c >= 0xD800 && c <= 0xDFFF) {
          out += kReplacement;
        } else {
          append_utf8(out, c);
        }
        i += 6;
        continue;
      }
    }
    out += s[i];
  }
  return out;
}

bool plain_ascii(std::string_view s) {
  for (char c : s)
    if (static_cast<unsigned char>(c) >= 0x80 || c == '\\') return false;
  return true;
}

}  // namespace

bool valid_utf8(std::string_view s) {
  for (size_t i = 0; i < s.size();) {
    const size_t len = utf8_length(s, i);
    if (len == 0) return false;
    i += len;
  }
  return true;
}

TextEncoding encoding_for(std::string_view acadver, std::string_view dwgcodepage) {
  TextEncoding enc;
  // Versions compare as text: AC1009 (R12) ... AC1032 (R2018).
  if (acadver.size() == 6 && acadver.substr(0, 2) == "AC" && acadver >= "AC1021") {
    enc.utf8 = true;
    return enc;
  }
  std::string cp(dwgcodepage);
  for (char& c : cp) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);
  if (cp.rfind("ANSI_", 0) == 0 && cp.size() > 5) {
    enc.code_page = code_page_number(std::string_view(cp).substr(5));
  } else if (cp == "DOS932" || cp == "SJIS" || cp == "SHIFT_JIS") {
    enc.code_page = kShiftJisCodePage;
  }
  return enc;
}

std::string to_utf8(std::string_view raw, const TextEncoding& enc) {
  if (plain_ascii(raw)) return std::string(raw);
  std::string text;
  if (enc.utf8 || (enc.code_page != kShiftJisCodePage && valid_utf8(raw))) {
    text = sanitize_utf8(raw);
  } else {
    text = convert(raw, enc.code_page == 0 ? kShiftJisCodePage : enc.code_page);
  }
  return decode_unicode_escapes(text);
}

}  // namespace dxf::detail
