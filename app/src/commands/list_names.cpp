/*
 * Trims and shortens names for list entries, counting the ideographic space as a blank and UTF-8
 * sequences as single characters.
 */
#include "commands/list_names.h"

#include "zelphar/utf8.h"

namespace zelphar {
namespace {

constexpr std::string_view kIdeographicSpace = "\u3000";

bool ascii_blank(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

}  // namespace

// Each turn cuts one blank, from the front while there is one, then from the back. Text made only
// of blanks ends up empty.
std::string trim_blanks(std::string_view t) {
  for (;;) {
    if (!t.empty() && ascii_blank(t.front())) {
      t.remove_prefix(1);
    } else if (t.starts_with(kIdeographicSpace)) {
      t.remove_prefix(kIdeographicSpace.size());
    } else if (!t.empty() && ascii_blank(t.back())) {
      t.remove_suffix(1);
    } else if (t.ends_with(kIdeographicSpace)) {
      t.remove_suffix(kIdeographicSpace.size());
    } else {
      return std::string(t);
    }
  }
}

std::string take_chars(std::string_view text, size_t n) {
  size_t at = 0;
  // For "道路A" and n = 2, at goes 0, 3, 6, and the first six bytes are returned. No whole character
  // is split.
  for (size_t taken = 0; taken < n && at < text.size(); ++taken) {
    const size_t len = utf8_sequence_length(text, at);
    at += len == 0 ? 1 : len;  // a stray byte counts as one character
  }
  return std::string(text.substr(0, std::min(at, text.size())));
}

}  // namespace zelphar
