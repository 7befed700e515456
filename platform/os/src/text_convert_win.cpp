#include <windows.h>

#include "os/text_convert.h"
#include "os/wide.h"

namespace zos {
namespace {

constexpr wchar_t kReplacement = 0xFFFD;

// Windows gives some bytes no code page defines a stand-in: C1 control codes (0x81 in
// 1252) and private-use U+F8F0..U+F8F3 (0xA0, 0xFD..0xFF in 932). iconv refuses them;
// so do we, both ways.
bool is_stand_in(wchar_t c) {
  return (c >= 0x80 && c <= 0x9F) || (c >= 0xF8F0 && c <= 0xF8F3);
}

bool decode_strict(UINT cp, const char* p, size_t n, std::wstring& out) {
  const int len = MultiByteToWideChar(cp, MB_ERR_INVALID_CHARS, p, static_cast<int>(n), nullptr, 0);
  if (len <= 0) return false;
  out.assign(static_cast<size_t>(len), L'\0');
  MultiByteToWideChar(cp, MB_ERR_INVALID_CHARS, p, static_cast<int>(n), out.data(), len);
  for (wchar_t c : out)
    if (is_stand_in(c)) return false;
  return true;
}

}  // namespace

std::optional<std::string> code_page_to_utf8(std::string_view bytes, unsigned code_page) {
  const UINT cp = code_page;
  if (!IsValidCodePage(cp)) return std::nullopt;
  std::wstring wide;
  if (decode_strict(cp, bytes.data(), bytes.size(), wide)) return narrow(wide);
  // Character by character, so that each undefined sequence costs only its first byte.
  wide.clear();
  std::wstring piece;
  for (size_t i = 0; i < bytes.size();) {
    const auto b = static_cast<BYTE>(bytes[i]);
    const size_t len = IsDBCSLeadByteEx(cp, b) ? 2 : 1;
    if (i + len <= bytes.size() && decode_strict(cp, bytes.data() + i, len, piece)) {
      wide += piece;
      i += len;
    } else {
      wide += kReplacement;
      ++i;
    }
  }
  return narrow(wide);
}

std::optional<std::string> utf8_to_code_page(std::string_view utf8, unsigned code_page) {
  const UINT cp = code_page;
  if (!IsValidCodePage(cp)) return std::nullopt;
  if (utf8.empty()) return std::string();
  const int wlen = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(),
                                       static_cast<int>(utf8.size()), nullptr, 0);
  if (wlen <= 0) return std::nullopt;
  std::wstring wide(static_cast<size_t>(wlen), L'\0');
  MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), static_cast<int>(utf8.size()), wide.data(),
                      wlen);
  for (wchar_t c : wide)
    if (is_stand_in(c)) return std::nullopt;
  BOOL used_default = FALSE;
  const int n =
      WideCharToMultiByte(cp, WC_NO_BEST_FIT_CHARS, wide.data(), wlen, nullptr, 0, nullptr, &used_default);
  if (n <= 0 || used_default) return std::nullopt;
  std::string out(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(cp, WC_NO_BEST_FIT_CHARS, wide.data(), wlen, out.data(), n, nullptr, &used_default);
  if (used_default) return std::nullopt;
  return out;
}

}  // namespace zos
