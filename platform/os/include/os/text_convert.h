#pragma once
// Text in a Windows code page (932 for Shift_JIS as Windows writes it, 1252, ...) to
// UTF-8 and back: iconv on POSIX, the system's own tables on Windows, with the same
// results on both.

#include <optional>
#include <string>
#include <string_view>

namespace zos {

// Every byte sequence the code page does not define becomes U+FFFD, and reading goes on
// at the byte after the first one of it. None when the code page is not known here.
std::optional<std::string> code_page_to_utf8(std::string_view bytes, unsigned code_page);

// None when the text is not valid UTF-8, holds a character the code page cannot
// represent (nothing is replaced by a look-alike), or the code page is not known here.
std::optional<std::string> utf8_to_code_page(std::string_view utf8, unsigned code_page);

}  // namespace zos
