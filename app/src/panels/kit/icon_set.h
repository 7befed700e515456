#pragma once
// The icons of the panels: 48 x 48 RGBA PNGs compiled into the program (made at build
// time by tools/make_panel_icons from the Material Design Icons font).

#include <cstdint>
#include <span>
#include <string_view>

namespace zelphar {

struct EmbeddedIcon {
  std::string_view name;
  std::span<const uint8_t> png;
};

// In the order of the icon list: the 68 icons of the label table, then orbit, filter,
// eye_on and eye_off.
std::span<const EmbeddedIcon> embedded_icons();

// Empty when no icon has exactly that name.
std::span<const uint8_t> find_embedded_icon(std::string_view name);

}  // namespace zelphar
