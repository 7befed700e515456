#pragma once
// Turning the texts of a drawing into UTF-8.

#include <string>
#include <string_view>

namespace dxf::detail {

// How a drawing's texts are stored: UTF-8 from AC1021 (R2007) on; before that in the
// code page of $DWGCODEPAGE, with \U+XXXX escapes for characters outside it.
struct TextEncoding {
  bool utf8 = false;
  unsigned code_page = 0;  // 932, 1252, ...; 0: unknown
};

TextEncoding encoding_for(std::string_view acadver, std::string_view dwgcodepage);

// The text as UTF-8; invalid sequences become U+FFFD. Old drawings without a known code
// page whose text is not UTF-8 are taken as Shift_JIS (CP932), the common case here.
std::string to_utf8(std::string_view raw, const TextEncoding& enc);

bool valid_utf8(std::string_view s);

}  // namespace dxf::detail
