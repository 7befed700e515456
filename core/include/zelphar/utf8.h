#pragma once
// UTF-8 checks for text read from outside files.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

namespace zelphar {

// Length of the valid UTF-8 sequence starting at s[i], or 0 when there is none.
size_t utf8_sequence_length(std::string_view s, size_t i);

// The text with each invalid sequence replaced by one U+FFFD: a lone byte, or the start
// of a sequence cut short (its maximal part, as Unicode recommends).
std::string utf8_lossy(std::string_view s);
inline std::string utf8_lossy(std::span<const uint8_t> bytes) {
  return utf8_lossy(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

// The code point at s[i], moving i past it; an invalid byte reads as U+FFFD and is
// passed alone.
char32_t utf8_next(std::string_view s, size_t& i);

// True when the whole text is valid UTF-8.
bool utf8_valid(std::string_view s);

// Paths as the system layer takes them: UTF-8 text on every system (a path's native
// narrow form is the ANSI code page on Windows).
std::string path_utf8(const std::filesystem::path& p);
std::filesystem::path utf8_path(std::string_view utf8);

}  // namespace zelphar
