#pragma once
// Names and colours of new list entries (TINs, drawing layers): unique names by a
// counter, the first palette colour no entry uses, trimmed and shortened names.

#include <algorithm>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "zelphar/class_table.h"
#include "zelphar/text_format.h"

namespace zelphar {

// `base`, else base + open + n + close for n = 2, 3, ... until `taken` says no.
template <class Taken>
std::string unique_name(const std::string& base, Taken taken, std::string_view open, std::string_view close) {
  std::string name = base;
  for (uint64_t n = 2; taken(name); ++n) name = format_text("{}{}{}{}", base, open, n, close);
  return name;
}

// The first palette colour that no item uses; when all are used, entry count mod size.
template <class Items, class ColourOf>
Rgb first_unused_colour(std::span<const Rgb> palette, const Items& items, ColourOf colour_of) {
  for (const Rgb& c : palette) {
    if (std::none_of(items.begin(), items.end(), [&](const auto& item) { return colour_of(item) == c; }))
      return c;
  }
  return palette[items.size() % palette.size()];
}

// Without white space (ASCII and the ideographic space) at both ends.
std::string trim_blanks(std::string_view text);
// The first n characters (not bytes).
std::string take_chars(std::string_view text, size_t n);

}  // namespace zelphar
