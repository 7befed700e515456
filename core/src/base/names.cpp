/*
 * Shortens text and cleans file names by whole UTF-8 characters, so that no valid multi-byte
 * sequence is cut in the middle.
 */
#include "zelphar/names.h"

#include "zelphar/utf8.h"

namespace zelphar {
namespace {

constexpr std::string_view kForbiddenInFileNames = "/\\:*?\"<>|";

// A lone byte that starts no valid sequence counts as one character.
size_t char_length(std::string_view s, size_t i) {
  const size_t n = utf8_sequence_length(s, i);
  return n == 0 ? 1 : n;
}

bool is_control(std::string_view s, size_t i, size_t len) {
  const auto b = static_cast<unsigned char>(s[i]);
  if (len == 1) return b < 0x20 || b == 0x7F;
  // U+0080..U+009F are C2 80..C2 9F.
  return len == 2 && b == 0xC2 && static_cast<unsigned char>(s[i + 1]) <= 0x9F;
}

}  // namespace

std::string take_chars(std::string_view text, size_t n) {
  size_t i = 0;
  // Counts characters, not bytes: two three-byte characters advance i by 6. Text shorter than n
  // comes back whole.
  for (size_t taken = 0; taken < n && i < text.size(); ++taken) i += char_length(text, i);
  return std::string(text.substr(0, std::min(i, text.size())));
}

std::string sanitize_file_name(std::string_view name) {
  std::string out;
  out.reserve(name.size());
  for (size_t i = 0; i < name.size();) {
    const size_t len = char_length(name, i);
    const bool forbidden = len == 1 && kForbiddenInFileNames.find(name[i]) != std::string_view::npos;
    // One underscore replaces the whole character, so a two-byte control leaves one and not two:
    // a/b:c becomes a_b_c. Stray bytes from 0x80 up are copied unchanged.
    if (forbidden || is_control(name, i, len))
      out += '_';
    else
      out.append(name.substr(i, len));
    i += len;
  }
  return out;
}

}  // namespace zelphar
