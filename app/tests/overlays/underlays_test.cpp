/*
 * Checks that an image placed under the cloud is accepted only if a work file can hold it, and
 * which height, opacity and corners it is drawn with. Accepted images go through the work file
 * writer and parser and must come back with identical pixels. The last test walks one underlay
 * through flat and draped states, each call building on the state left by the one before.
 */
#include "overlays/underlays.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "zelphar/tpk_ext.h"
#include "zelphar/utf8.h"

namespace zelphar {
namespace {

UnderlayRaster raster(uint32_t width, uint32_t height, double corner = 1000) {
  UnderlayRaster r;
  r.width = width;
  r.height = height;
  // Four bytes per pixel; the 64-bit cast keeps the product from wrapping in 32 bits.
  r.pixels.resize(uint64_t{width} * height * 4);
  // A repeatable pattern that does not depend on the corner, so a second call with the same size
  // gives the pixels to compare with.
  for (size_t i = 0; i < r.pixels.size(); ++i) r.pixels[i] = static_cast<uint8_t>(i * 7);
  r.corners = {{{-corner, corner}, {corner, corner}, {-corner, -corner}, {corner, -corner}}};
  return r;
}

// What a work file holding the underlay reads back.
Result<WorkFileExtension> through_work_file(const UnderlayImage& u) {
  WorkFile w;
  w.underlays = {u};
  BodyWriter out;
  write_work_file_extension(out, w);
  // The parser expects the body without the first four bytes that the writer puts out.
  return parse_work_file_extension(std::span<const uint8_t>(out.bytes()).subspan(4));
}

TEST(UnderlayLoad, WhatTheWorkFileCannotHoldIsRefusedAtLoad) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const struct {
    uint32_t width, height;
    double corner;
    bool accepted;
  } cases[] = {
      {kMaxUnderlaySide, 1, 1000, true},
      {1, kMaxUnderlaySide, 1000, true},
      {kMaxUnderlaySide + 1, 1, 1000, false},
      {1, kMaxUnderlaySide + 1, 1000, false},
      {1, 1, kMaxStoredCoordinate, true},
      {1, 1, std::nextafter(kMaxStoredCoordinate, 2e12), false},
      {1, 1, nan, false},
      {1, 1, std::numeric_limits<double>::infinity(), false},
  };
  for (const auto& c : cases) {
    auto u = underlay_from_raster(raster(c.width, c.height, c.corner), "a.tif", 12.5);
    EXPECT_EQ(u.ok(), c.accepted) << c.width << " x " << c.height << " at " << c.corner;
    if (!u.ok()) {
      EXPECT_EQ(u.err().text, kUnderlayTooLargeText);
      continue;
    }
    auto back = through_work_file(*u);
    ASSERT_TRUE(back.ok()) << "an accepted underlay must read back: " << back.err().text;
    const UnderlayImage& read = back->underlays.at(0);
    auto pixels = decode_underlay_pixels(*read.pixels, read.width, read.height);
    ASSERT_TRUE(pixels.ok());
    EXPECT_EQ(*pixels, raster(c.width, c.height).pixels);
  }
  EXPECT_FALSE(underlay_from_raster(raster(0, 5), "a", 0).ok());
  UnderlayRaster short_pixels = raster(4, 4);
  // 63 bytes where 4 x 4 x 4 = 64 are needed.
  short_pixels.pixels.pop_back();
  EXPECT_FALSE(underlay_from_raster(short_pixels, "a", 0).ok());
}

TEST(UnderlayLoad, NewUnderlayDefaults) {
  auto u = underlay_from_raster(raster(3, 2), underlay_name(utf8_path("/photos/空中写真.tif")), -7.25);
  ASSERT_TRUE(u.ok());
  EXPECT_EQ(u->name, "空中写真.tif");
  EXPECT_EQ(u->flat_height, -7.25);
  EXPECT_EQ(u->height_offset, 0);
  EXPECT_EQ(u->opacity, 1.0f);
  EXPECT_TRUE(u->visible);
  EXPECT_FALSE(u->draped);
  EXPECT_FALSE(u->swap_east_north);
  // A path ending in a separator has no file name, so the default name is used.
  EXPECT_EQ(underlay_name("/photos/"), kDefaultUnderlayName);
  EXPECT_EQ(underlay_from_raster(raster(1, 1), "a", std::nan(""))->flat_height, 0)
      << "a height the file can store";
}

TEST(UnderlayDrape, SettingsTheViewDrawsWith) {
  UnderlayImage u;
  u.flat_height = 40;
  // The infinite offset does no harm while the underlay is flat, since only `flat_height` counts
  // then. Once draped, only the offset counts, and 0 replaces it.
  u.height_offset = std::numeric_limits<double>::infinity();
  u.corners = {{{1, 2}, {3, 4}, {5, 6}, {7, 8}}};
  EXPECT_EQ(underlay_draw_height(u), 40);
  u.draped = true;
  EXPECT_EQ(underlay_draw_height(u), 0) << "not finite: 0";
  const struct {
    // Values outside 0 to 1 go to the nearer end; one that is not a number draws fully opaque.
    float stored, drawn;
  } opacities[] = {{1.5f, 1}, {-0.5f, 0}, {0.25f, 0.25f}, {std::nanf(""), 1}};
  for (const auto& o : opacities) {
    u.opacity = o.stored;
    EXPECT_EQ(underlay_draw_opacity(u), o.drawn);
  }
  EXPECT_EQ(underlay_placed_corners(u)[1].x, 3);
  // The result says whether a new drape is needed, not whether the setting changed: a real change
  // on a flat underlay also gives false.
  EXPECT_FALSE(set_swap_east_north(u, false)) << "no change";
  u.draped = false;
  EXPECT_FALSE(set_swap_east_north(u, true)) << "flat: moves at once, no drape";
  EXPECT_EQ(underlay_placed_corners(u)[1].x, 4);
  EXPECT_TRUE(choose_draped(u));
  // Without ground the underlay falls back to flat and the user gets a text. The next call, with
  // ground, gives no text.
  EXPECT_EQ(drape_result(u, false), std::optional<std::string>(kNoGroundForDrapeText));
  EXPECT_FALSE(u.draped) << "no ground: flat again";
  EXPECT_FALSE(drape_result(u, true));
  EXPECT_TRUE(set_swap_east_north(u, false)) << "draped: the drape follows";
  choose_flat(u);
  EXPECT_FALSE(u.draped);
}

}  // namespace
}  // namespace zelphar
