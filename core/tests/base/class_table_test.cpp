/*
 * Checks the default class table and the palette built from it. The palette has two halves: entry
 * c styles class c and entry 256 + c styles the same class when its points are selected. Each
 * entry is one 32-bit word with red in the lowest byte, then green, blue and size, which the four
 * helpers unpack.
 */
#include "zelphar/class_table.h"

#include <gtest/gtest.h>

namespace zelphar {
namespace {

uint32_t r_of(uint32_t w) {
  return w & 0xFF;
}
uint32_t g_of(uint32_t w) {
  return (w >> 8) & 0xFF;
}
uint32_t b_of(uint32_t w) {
  return (w >> 16) & 0xFF;
}
uint32_t size_of(uint32_t w) {
  // The size byte counts twenty-fifths of a pixel: 2.0 px is stored as 50 and 5.0 px as 125.
  return w >> 24;
}

TEST(ClassTable, Defaults) {
  const ClassTable t = default_class_table();
  ASSERT_EQ(t.size(), 256u);
  EXPECT_EQ(t[37].name, "分類37");
  EXPECT_EQ(t[37].colour, (Rgb{150, 150, 150}));
  EXPECT_EQ(t[0].name, "未分類(0)");
  EXPECT_EQ(t[2].name, "地面(2)");
  EXPECT_EQ(t[2].colour, (Rgb{40, 90, 220}));
  EXPECT_EQ(t[19].name, "要確認(19)");
  EXPECT_EQ(t[19].colour, (Rgb{240, 0, 160}));
  EXPECT_EQ(t[10].name, "手書きで外した点(10)");
  EXPECT_EQ(t[255].name, "分類255");
  for (const ClassEntry& e : t) EXPECT_TRUE(e.visible);
}

TEST(ClassPalette, DefaultsAndSizes) {
  ClassStyles styles{};
  const ClassPalette p = build_class_palette(default_class_table(), styles, 2.0f);
  EXPECT_EQ(r_of(p[2]), 40u);
  EXPECT_EQ(g_of(p[2]), 90u);
  EXPECT_EQ(b_of(p[2]), 220u);
  EXPECT_EQ(size_of(p[2]), 50u);
  EXPECT_EQ(r_of(p[258]), 255u);
  EXPECT_EQ(g_of(p[258]), 0u);
  EXPECT_EQ(b_of(p[258]), 255u);
  EXPECT_EQ(size_of(p[258]), 50u);

  styles[4].size_index = 4;  // 5.0 px whatever the default
  for (float def : {0.5f, 2.0f, 30.0f}) {
    EXPECT_EQ(size_of(build_class_palette(default_class_table(), styles, def)[4]), 125u);
  }
  // 0.01 px works out at 0.25, which would round to 0, the size of a hidden class, so a visible
  // class gets at least 1.
  EXPECT_EQ(size_of(build_class_palette(default_class_table(), styles, 0.01f)[0]), 1u);
  EXPECT_EQ(size_of(build_class_palette(default_class_table(), styles, 50.0f)[0]), 255u);
  styles[9].size_index = 1;  // 1.5 px = 37.5, halves away from zero
  EXPECT_EQ(size_of(build_class_palette(default_class_table(), styles, 2.0f)[9]), 38u);
}

TEST(ClassPalette, HiddenAndMissingRows) {
  ClassTable t = default_class_table();
  t[6].visible = false;
  ClassStyles styles{};
  ClassPalette p = build_class_palette(t, styles, 2.0f);
  EXPECT_EQ(size_of(p[6]), 0u);
  EXPECT_EQ(size_of(p[256 + 6]), 0u);  // hidden class hides its selected points too

  t.resize(12);
  p = build_class_palette(t, styles, 2.0f);
  EXPECT_EQ(size_of(p[11]), 50u);
  // The whole word is compared, so a class without a row must be grey with size 0.
  for (int c = 12; c < 256; ++c) {
    EXPECT_EQ(p[c], 150u | 150u << 8 | 150u << 16) << c;
  }
}

}  // namespace
}  // namespace zelphar
