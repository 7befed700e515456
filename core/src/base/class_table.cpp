/*
 * Builds the 256 default class rows and turns a class table with its display styles into a palette
 * of packed 32-bit words. Word c of the palette shows class c in its own colour, and word 256 + c
 * shows the same class when selected. Both words carry the same size byte, in which 0 is kept for
 * classes that are hidden or have no row.
 */
#include "zelphar/class_table.h"

#include <algorithm>
#include <cmath>

namespace zelphar {

namespace {

struct NamedClass {
  uint8_t code;
  const char* name;
  Rgb colour;
};

constexpr NamedClass kNamedClasses[] = {
    {0, "未分類(0)", {150, 150, 150}},
    {1, "地面以外(1)", {170, 170, 170}},
    {2, "地面(2)", {40, 90, 220}},
    {3, "印を付け直した点(3)", {230, 30, 30}},
    {4, "中木(4)", {60, 170, 60}},
    {5, "高木(5)", {20, 110, 20}},
    {6, "建物(6)", {230, 140, 0}},
    {7, "低い雑音(7)", {160, 40, 200}},
    {8, "手書きで地面にした点(8)", {0, 170, 0}},
    {9, "水(9)", {0, 190, 220}},
    {10, "手書きで外した点(10)", {255, 140, 0}},
    {19, "要確認(19)", {240, 0, 160}},
};

uint32_t size_code(const ClassStyle& style, float default_size) {
  // The code counts steps of 1/25: a size of 2.5 gives 62.5, rounded to 63, and 12 gives 300, held
  // to 255 to fit one byte.
  const float size = style.size_index <= 9 ? kPointSizeTable[style.size_index] : default_size;
  const double code = std::round(static_cast<double>(size) * 25.0);  // halves away from zero
  if (!(code >= 1.0)) return 1;                                      // also NaN
  return static_cast<uint32_t>(std::min(code, 255.0));
}

// Red is the lowest byte and size the highest, so {40, 90, 220} with size 50 gives 0x32DC5A28.
uint32_t pack(Rgb c, uint32_t size) {
  return uint32_t{c.r} | uint32_t{c.g} << 8 | uint32_t{c.b} << 16 | size << 24;
}

}  // namespace

ClassTable default_class_table() {
  ClassTable table(256);
  for (int n = 0; n < 256; ++n) {
    table[n] = ClassEntry{"分類" + std::to_string(n), true, {150, 150, 150}};
  }
  for (const NamedClass& c : kNamedClasses) table[c.code] = ClassEntry{c.name, true, c.colour};
  return table;
}

ClassPalette build_class_palette(const ClassTable& table, const ClassStyles& styles,
                                 float default_point_size) {
  ClassPalette palette{};
  for (size_t c = 0; c < 256; ++c) {
    const bool has_row = c < table.size();
    const Rgb colour = has_row ? table[c].colour : Rgb{150, 150, 150};
    const bool visible = has_row && table[c].visible;
    const uint32_t size = visible ? size_code(styles[c], default_point_size) : 0;
    palette[c] = pack(colour, size);
    palette[256 + c] = pack(styles[c].selected_colour, size);
  }
  return palette;
}

}  // namespace zelphar
