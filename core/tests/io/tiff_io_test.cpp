/*
 * Writes small TIFFs from tt::Image descriptions and reads them back through the path helpers, the
 * georeference reader, the underlay image reader and the height loader. rgb_picture and
 * height_grid supply a valid starting image, and a test changes a few fields before writing it, so
 * a failure points at those fields. Pictures are compared with their source bytes, height grids as
 * world coordinates after to_world. Many error texts are compared in full, so rewording a message
 * means changing it here too.
 */
#include "zelphar/tiff_io.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>

#include "support/files.h"
#include "support/temp_dir.h"
#include "support/tiff_fixture.h"
#include "zelphar/tiff_georef.h"

namespace zelphar {
namespace {

namespace fs = std::filesystem;
namespace tt = testing_tiff;

// An RGB picture whose every pixel tells its position.
tt::Image rgb_picture(uint32_t w, uint32_t h) {
  tt::Image s;
  s.width = w;
  s.height = h;
  s.spp = 3;
  s.photometric = PHOTOMETRIC_RGB;
  s.rows_per_strip = 4;
  // At the largest size used here, 37 × 21, red reaches 180 and green 140. Neither wraps, so red
  // gives the column and green the row, and a shifted or swapped pixel shows up.
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < w; ++x)
      s.data.insert(s.data.end(), {uint8_t(x * 5), uint8_t(y * 7), uint8_t(x ^ y)});
  // The tie point puts the outer top-left corner at (1000, 2000). With half-metre pixels, 37 × 21
  // of them end at x 1018.5 and y 1989.5, the corner values expected further down.
  s.pixel_scale = {0.5, 0.5, 0};
  s.tie_point = {0, 0, 0, 1000, 2000, 0};
  return s;
}

// Pixels are four bytes each, row after row without padding. The index is not checked, so x and y
// must lie inside the raster, and the size is asserted first where it is in doubt.
Rgba pixel_at(const UnderlayRaster& r, uint32_t x, uint32_t y) {
  const uint8_t* p = &r.pixels[(uint64_t{y} * r.width + x) * 4];
  return {p[0], p[1], p[2], p[3]};
}

TEST(TiffPaths, ExtensionsAndWorldFiles) {
  for (const char* p : {"photo.TIFF", "a.Tif", "dir/x.tiff", ".a.tif"}) EXPECT_TRUE(is_tiff_path(p)) << p;
  // ".tif" is a bare file name that begins with a dot, which std::filesystem treats as having no
  // extension, and "tif/" ends in an empty file name.
  for (const char* p : {"tif", ".tif", "a.tiff.bak", "..", "a.", "tif/"}) EXPECT_FALSE(is_tiff_path(p)) << p;

  const test::TempDir tmp("tiff");
  const fs::path& dir = tmp.path();
  const fs::path img = dir / "a.tif";
  EXPECT_FALSE(find_world_file(img));
  fs::create_directory(dir / "a.tfw");  // a folder is no world file
  test::write_file(dir / "a.wld", "1");
  // The folder named a.tfw must not end the search, which goes on to a.wld.
  EXPECT_EQ(find_world_file(img), dir / "a.wld");
  fs::remove(dir / "a.tfw");
  test::write_file(dir / "a.tfw", "1");
  // With both files present the .tfw wins, so the order of the candidates matters.
  EXPECT_EQ(find_world_file(img), dir / "a.tfw");
}

TEST(TiffGeoKeys, PlaneZones) {
  // Three series of codes lead to the same zone numbers. In one of them 6669 is zone 1, so 6677,
  // eight further on, is zone 9 and 6687 is zone 19. 6668 lies just below that series and 32654 is
  // a UTM code, so both give no zone.
  const std::pair<uint16_t, std::optional<int>> cases[] = {
      {6677, 9}, {2451, 9}, {30169, 9}, {6669, 1}, {6687, 19}, {6668, std::nullopt}, {32654, std::nullopt}};
  for (auto [code, zone] : cases) EXPECT_EQ(plane_zone_of_epsg(code), zone) << code;

  const test::TempDir tmp("tiff");
  const fs::path& dir = tmp.path();
  tt::Image s = rgb_picture(2, 2);
  // A key stored in another tag is passed over; the next entry with the key is used.
  s.geokeys = {1, 1, 0, 3, 1024, 0, 1, 1, 3072, 34737, 1, 0, 3072, 0, 1, 6677};
  // Four header values come first, then entries of key, tag, count and value. The first 3072 entry
  // names tag 34737, so its 0 is an offset and not a code. The second has tag 0 and holds 6677
  // itself, which gives zone 9.
  ASSERT_TRUE(tt::write(dir / "z.tif", s));
  EXPECT_EQ(tiff_plane_zone(dir / "z.tif"), 9);
  // The header's key count bounds the search.
  s.geokeys = {1, 1, 0, 1, 1024, 0, 1, 1, 3072, 0, 1, 6677};
  // Two entries are written but the header announces one, so the search ends after 1024 and does
  // not reach 6677.
  ASSERT_TRUE(tt::write(dir / "short.tif", s));
  EXPECT_EQ(tiff_plane_zone(dir / "short.tif"), std::nullopt);
  EXPECT_EQ(tiff_plane_zone(dir / "missing.tif"), std::nullopt);
}

// Joins opening and georeferencing into one result, passing an open error on unchanged. The path
// is needed a second time because a world file is looked for beside the image.
LoadResult<PixelTransform> georeference_of(const fs::path& p) {
  LoadResult<TiffFile> f = open_tiff(p, kTiffUnderlayByteLimit);
  if (!f) return f.err();
  return tiff_georeference(*f, p);
}

TEST(TiffGeoreference, GeoTiffTags) {
  const test::TempDir tmp("tiff");
  const fs::path& dir = tmp.path();
  struct Case {
    const char* name;
    std::vector<double> scale, tie, matrix;
    std::vector<uint16_t> keys;
    PixelTransform want;
  };
  // The origin is expected at the centre of the first pixel. "area" moves the tie point by half a
  // pixel, 100 + 0.25 and 200 - 0.25, while raster type 2 in "point" means it is a centre already.
  // "tie_offset" walks back from pixel (10, 5): 500 - 10 + 0.5 = 490.5 and 800 + 5 · 2 - 1 = 809.
  // "matrix" gives 1000 + 2 · 0.5 + 0.1 · 0.5 = 1001.05.
  const Case cases[] = {
      {"area", {0.5, 0.5}, {0, 0, 0, 100, 200, 0}, {}, {}, {100.25, 199.75, 0.5, 0, 0, -0.5}},
      {"point",
       {0.5, 0.5},
       {0, 0, 0, 100, 200, 0},
       {},
       tt::geokeys({{1025, 2}}),
       {100, 200, 0.5, 0, 0, -0.5}},
      {"tie_offset", {1, 2}, {10, 5, 0, 500, 800, 0}, {}, {}, {490.5, 809, 1, 0, 0, -2}},
      {"matrix",
       {9, 9},
       {0, 0, 0, 0, 0, 0},
       {2, 0.1, 0, 1000, 0.2, -2, 0, 5000, 0, 0, 0, 0, 0, 0, 0, 1},
       {},
       {1001.05, 4999.1, 2, 0.1, 0.2, -2}},
  };
  for (const Case& c : cases) {
    tt::Image s = rgb_picture(2, 2);
    s.pixel_scale = c.scale;
    s.tie_point = c.tie;
    // The matrix case also carries a scale of 9 and a tie point at zero, so its expected values
    // hold only while the matrix takes precedence over those two tags.
    s.matrix = c.matrix;
    s.geokeys = c.keys;
    const fs::path p = dir / (std::string(c.name) + ".tif");
    ASSERT_TRUE(tt::write(p, s));
    auto t = georeference_of(p);
    ASSERT_TRUE(t) << c.name << ": " << load_error_text(t.err());
    // The origin is a sum of products and may be off by rounding. The four coefficients are taken
    // over from the tags, at most with the sign turned, and must match exactly.
    EXPECT_NEAR(t->c, c.want.c, 1e-9) << c.name;
    EXPECT_NEAR(t->f, c.want.f, 1e-9) << c.name;
    EXPECT_EQ(t->a, c.want.a) << c.name;
    EXPECT_EQ(t->b, c.want.b) << c.name;
    EXPECT_EQ(t->d, c.want.d) << c.name;
    EXPECT_EQ(t->e, c.want.e) << c.name;
  }

  // A zero matrix overrides good tie-point tags: the world file is used, else an error.
  tt::Image s = rgb_picture(2, 2);
  s.matrix = std::vector<double>(16, 0.0);
  ASSERT_TRUE(tt::write(dir / "zero.tif", s));
  auto t = georeference_of(dir / "zero.tif");
  ASSERT_FALSE(t);
  EXPECT_EQ(t.err().text,
            "座標の情報がありません。同じ名前のワールドファイル（.tfw）を、同じフォルダーに置いてください");
  test::write_file(dir / "zero.tfw", "0.25\n0\n0\n-0.25\n300000.125\n-40000.125\n");
  t = georeference_of(dir / "zero.tif");
  ASSERT_TRUE(t);
  // The fifth number of a world file is already the centre of the first pixel, so it comes back
  // without a half-pixel shift.
  EXPECT_EQ(t->c, 300000.125);
  EXPECT_EQ(t->e, -0.25);

  s = rgb_picture(2, 2);
  // Value 2 for key 1024 declares a geographic model. That is refused even though the scale and
  // tie point from rgb_picture are present and usable.
  s.geokeys = tt::geokeys({{1024, 2}});
  ASSERT_TRUE(tt::write(dir / "geo.tif", s));
  t = georeference_of(dir / "geo.tif");
  ASSERT_FALSE(t);
  EXPECT_EQ(t.err().text,
            "緯度経度のGeoTIFFには対応していません。平面直角座標（メートル単位）に変換してください");

  s = rgb_picture(2, 2);
  // No key declares degrees here. The file is refused for its numbers: an origin of 139.7, 35.6
  // together with a step of 0.0001.
  s.pixel_scale = {0.0001, 0.0001};
  s.tie_point = {0, 0, 0, 139.7, 35.6, 0};
  ASSERT_TRUE(tt::write(dir / "deg.tif", s));
  t = georeference_of(dir / "deg.tif");
  ASSERT_FALSE(t);
  EXPECT_EQ(t.err().text, "緯度経度の座標のようです。平面直角座標（メートル単位）に変換してください");
}

TEST(TiffGeoreference, WorldFiles) {
  const test::TempDir tmp("tiff");
  const fs::path& dir = tmp.path();
  tt::Image s = rgb_picture(2, 2);
  // Without these tags the position can come only from the world file.
  s.pixel_scale.clear();
  s.tie_point.clear();
  const fs::path img = dir / "w.tif";
  ASSERT_TRUE(tt::write(img, s));
  const std::string bad = "ワールドファイル（.tfw）の中身が正しくありません。数値が6行あるか確かめてください";
  struct Case {
    std::string content;
    std::string error;  // empty: accepted
  };
  // Spaces and line ends both separate the numbers, and there must be exactly six. 1 2 2 4 fails
  // because 1 · 4 - 2 · 2 is 0, so the pixels would collapse onto a line. 1e9 parses but is too
  // far out for an origin. The last two rows share an origin that looks like degrees, and the step
  // of 0.5 is what lets the second one pass.
  const Case cases[] = {
      {"0.5 0 0 -0.5 -1000.25 2000.25", ""},
      {"\xEF\xBB\xBF\xEF\xBB\xBF"
       "0.5\r\n0\r\n0\r\n-0.5\r\n-1000.25\r\n2000.25\r\n",
       ""},
      {"0.5 0 0 -0.5 -1000.25", bad},
      {"0.5 0 0 -0.5 -1000.25 2000.25 7", bad},
      {"0.5 0 0 -0.5 x 2000.25", bad},
      {"1 2 2 4 -1000 2000", bad},  // a·e = b·d
      {"0.5 0 0 -0.5 1e9 2000", bad},
      {"0.0001 0 0 -0.0001 139.7 35.6",
       "緯度経度の座標のようです。平面直角座標（メートル単位）に変換してください"},
      {"0.5 0 0 -0.5 139.7 35.6", ""},
  };
  for (const Case& c : cases) {
    test::write_file(dir / "w.tfw", c.content);
    auto t = georeference_of(img);
    if (c.error.empty()) {
      ASSERT_TRUE(t) << c.content << ": " << load_error_text(t.err());
      // These values are fixed for the whole table, so a new accepted row has to use 0.5 and -0.5
      // as well.
      EXPECT_EQ(t->a, 0.5);
      EXPECT_EQ(t->e, -0.5);
    } else {
      ASSERT_FALSE(t) << c.content;
      EXPECT_EQ(t.err().text, c.error) << c.content;
    }
  }
  // The byte 0xFF cannot occur in UTF-8. It is reported as a failed read, unlike the x in the
  // table, which gives the message about the file's contents.
  test::write_file(dir / "w.tfw", "0.5 0 0 -0.5 \xFF 1");
  auto t = georeference_of(img);
  ASSERT_FALSE(t);
  EXPECT_EQ(t.err().kind, LoadError::Kind::ReadFailed);
}

TEST(TiffKinds, HeightGridOrColourPicture) {
  const test::TempDir tmp("tiff");
  const fs::path& dir = tmp.path();
  struct Case {
    uint16_t spp, bits, format, photometric;
    bool height;
  };
  // One channel of 16-bit or float samples counts as heights. Eight-bit grey, several channels or
  // a palette make it a picture, even at 16 bits.
  const Case cases[] = {
      {1, 16, SAMPLEFORMAT_UINT, PHOTOMETRIC_MINISBLACK, true},
      {1, 32, SAMPLEFORMAT_IEEEFP, PHOTOMETRIC_MINISBLACK, true},
      {1, 8, SAMPLEFORMAT_UINT, PHOTOMETRIC_MINISBLACK, false},
      {3, 16, SAMPLEFORMAT_UINT, PHOTOMETRIC_RGB, false},
      {1, 16, SAMPLEFORMAT_UINT, PHOTOMETRIC_PALETTE, false},
  };
  for (const Case& c : cases) {
    tt::Image s;
    s.width = s.height = 2;
    s.spp = c.spp;
    s.bits = c.bits;
    s.format = c.format;
    s.photometric = c.photometric;
    // Four pixels times channels times bytes per sample: 16-bit RGB needs 4 · 3 · 2 = 24 bytes.
    // This works because the depths in the table are whole bytes.
    s.data.assign(4u * c.spp * c.bits / 8, 0);
    const fs::path p = dir / "k.tif";
    ASSERT_TRUE(tt::write(p, s));
    // These files open with a byte limit of 0, so 0 does not mean that nothing may be read.
    auto f = open_tiff(p, 0);
    ASSERT_TRUE(f) << load_error_text(f.err());
    EXPECT_EQ(tiff_is_height_grid(*f), c.height) << c.spp << " " << c.bits;
  }

  test::write_file(dir / "not.tif", "this is no TIFF at all");
  auto f = open_tiff(dir / "not.tif", 0);
  ASSERT_FALSE(f);
  EXPECT_EQ(f.err().kind, LoadError::Kind::BadContent);
  // Only the fixed start is compared; the detail in the brackets is left open.
  EXPECT_TRUE(f.err().text.starts_with("TIFFを読めませんでした（")) << f.err().text;
  f = open_tiff(dir / "missing.tif", 0);
  ASSERT_FALSE(f);
  EXPECT_EQ(f.err().kind, LoadError::Kind::ReadFailed);
}

TEST(TiffUnderlay, LayoutsCompressionsAndByteOrders) {
  const test::TempDir tmp("tiff");
  const fs::path& dir = tmp.path();
  struct Case {
    const char* name;
    uint16_t compression;
    uint32_t tile;  // 0: strips
    bool big_endian, bigtiff;
    int tolerance;  // JPEG is lossy
  };
  const Case cases[] = {
      {"none", COMPRESSION_NONE, 0, false, false, 0},
      {"lzw", COMPRESSION_LZW, 0, true, false, 0},
      {"deflate", COMPRESSION_ADOBE_DEFLATE, 16, false, true, 0},
      {"packbits", COMPRESSION_PACKBITS, 16, true, true, 0},
      {"jpeg", COMPRESSION_JPEG, 0, false, false, 12},
  };
  for (const Case& c : cases) {
    // With 16 × 16 tiles the picture takes 3 × 2 of them, covering 48 × 32. The 11 surplus columns
    // and rows must not reach the result.
    tt::Image s = rgb_picture(37, 21);  // edge tiles are cut
    s.compression = c.compression;
    s.tile_width = s.tile_height = c.tile;
    // libtiff accepts JPEG strips only when their row count is a multiple of 8, so the usual 4
    // would make the write fail.
    s.rows_per_strip = c.compression == COMPRESSION_JPEG ? 8 : 4;
    s.big_endian = c.big_endian;
    s.bigtiff = c.bigtiff;
    // From here on every pixel is 100, 140, 180, so the JPEG case checks colours and channel order
    // but can no longer reveal a misplaced pixel.
    if (c.compression == COMPRESSION_JPEG)  // smooth content so lossy stays close
      for (size_t i = 0; i < s.data.size(); ++i) s.data[i] = static_cast<uint8_t>(100 + (i % 3) * 40);
    const fs::path p = dir / (std::string(c.name) + ".tif");
    ASSERT_TRUE(tt::write(p, s)) << c.name;
    auto r = read_underlay_image(p, 4096, no_progress());
    ASSERT_TRUE(r) << c.name << ": " << load_error_text(r.err());
    ASSERT_EQ(r->width, 37u);
    ASSERT_EQ(r->height, 21u);
    ASSERT_EQ(r->pixels.size(), 37u * 21 * 4);
    int worst = 0;
    for (uint32_t y = 0; y < 21; ++y)
      for (uint32_t x = 0; x < 37; ++x) {
        const Rgba px = pixel_at(*r, x, y);
        const uint8_t* src = &s.data[(y * 37 + x) * 3];
        for (int k = 0; k < 3; ++k) worst = std::max(worst, std::abs(int(px[k]) - int(src[k])));
        // The source has no alpha channel, so the reader has to fill in an opaque one.
        EXPECT_EQ(px[3], 255);
      }
    EXPECT_LE(worst, c.tolerance) << c.name;
    // Outer corners of the whole image: pixel corners, not centres.
    EXPECT_EQ(r->corners[0].x, 1000);
    // Exact comparison works because halves are exact in binary. The corners run top-left,
    // top-right, bottom-left, bottom-right.
    EXPECT_EQ(r->corners[0].y, 2000);
    EXPECT_EQ(r->corners[3].x, 1000 + 37 * 0.5);
    EXPECT_EQ(r->corners[3].y, 2000 - 21 * 0.5);
    EXPECT_EQ(r->corners[1].x, 1018.5);
    EXPECT_EQ(r->corners[2].y, 1989.5);
  }
}

TEST(TiffUnderlay, ChannelsBitDepthsAndReduction) {
  const test::TempDir tmp("tiff");
  const fs::path& dir = tmp.path();
  // 16-bit RGB keeps the high byte of each channel.
  tt::Image s = rgb_picture(3, 2);
  s.bits = 16;
  // Eighteen samples are 3 × 2 pixels of three channels. 0x00FF has to become 0x00, so the low
  // byte is dropped and not rounded up.
  s.data = tt::bytes_of(
      std::vector<uint16_t>{0x1234, 0xFF00, 0x00FF, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
  ASSERT_TRUE(tt::write(dir / "rgb16.tif", s));
  // A side limit of 0 still yields a picture, not an empty one or an error.
  auto r = read_underlay_image(dir / "rgb16.tif", 0, no_progress());
  ASSERT_TRUE(r) << load_error_text(r.err());
  EXPECT_EQ(pixel_at(*r, 0, 0), (Rgba{0x12, 0xFF, 0x00, 255}));

  // Grey and grey with alpha (four-channel RGBA).
  s = rgb_picture(2, 1);
  s.spp = 1;
  s.photometric = PHOTOMETRIC_MINISBLACK;
  s.data = {7, 200};
  ASSERT_TRUE(tt::write(dir / "grey.tif", s));
  r = read_underlay_image(dir / "grey.tif", 100, no_progress());
  ASSERT_TRUE(r);
  EXPECT_EQ(pixel_at(*r, 1, 0), (Rgba{200, 200, 200, 255}));
  s.spp = 4;
  s.photometric = PHOTOMETRIC_RGB;
  s.data = {1, 2, 3, 4, 5, 6, 7, 8};
  ASSERT_TRUE(tt::write(dir / "rgba.tif", s));
  r = read_underlay_image(dir / "rgba.tif", 100, no_progress());
  ASSERT_TRUE(r);
  // The fourth channel is passed on as alpha unchanged, and the colours are not multiplied by it.
  EXPECT_EQ(pixel_at(*r, 1, 0), (Rgba{5, 6, 7, 8}));

  // A scanned plan: one bit per pixel, CCITT group 4, 0 is white.
  s = rgb_picture(10, 2);
  s.spp = 1;
  s.bits = 1;
  s.photometric = PHOTOMETRIC_MINISWHITE;
  s.compression = COMPRESSION_CCITTFAX4;
  s.rows_per_strip = 2;
  // Ten one-bit pixels take two bytes a row, and the last six bits are padding. The first row sets
  // pixels 0 and 9, which come out black, and the second row stays white.
  s.data = {0b10000000, 0b01000000, 0b00000000, 0b00000000};
  ASSERT_TRUE(tt::write(dir / "fax.tif", s));
  r = read_underlay_image(dir / "fax.tif", 100, no_progress());
  ASSERT_TRUE(r) << load_error_text(r.err());
  EXPECT_EQ(pixel_at(*r, 0, 0), (Rgba{0, 0, 0, 255}));
  EXPECT_EQ(pixel_at(*r, 1, 0), (Rgba{255, 255, 255, 255}));
  EXPECT_EQ(pixel_at(*r, 9, 0), (Rgba{0, 0, 0, 255}));
  EXPECT_EQ(pixel_at(*r, 9, 1), (Rgba{255, 255, 255, 255}));

  // Reduction keeps the top-left pixel of every step × step block; corners span it all.
  s = rgb_picture(37, 21);
  s.tile_width = s.tile_height = 16;
  ASSERT_TRUE(tt::write(dir / "big.tif", s));
  r = read_underlay_image(dir / "big.tif", 10, no_progress());
  ASSERT_TRUE(r);
  // Step 4 is the smallest that fits the limit of 10, since step 3 would leave 13 columns. Cut
  // blocks count too: 37 / 4 rounds up to 10 and 21 / 4 to 6, so the last output pixel comes from
  // column 36, row 20.
  EXPECT_EQ(r->width, 10u);  // step 4
  EXPECT_EQ(r->height, 6u);
  for (uint32_t y = 0; y < 6; ++y)
    for (uint32_t x = 0; x < 10; ++x) {
      const uint8_t* src = &s.data[((y * 4) * 37 + x * 4) * 3];
      EXPECT_EQ(pixel_at(*r, x, y), (Rgba{src[0], src[1], src[2], 255})) << x << "," << y;
    }
  // Ten whole blocks of four half-metre pixels would end at 1020. The corner must stay at the true
  // edge, or the reduced picture would be stretched over the ground.
  EXPECT_EQ(r->corners[3].x, 1018.5);
  EXPECT_EQ(r->corners[3].y, 1989.5);

  // A callback that returns false cancels the read. The third call does so here, after which no
  // further call is made and no partial picture is returned.
  std::vector<std::pair<uint64_t, uint64_t>> calls;
  r = read_underlay_image(dir / "big.tif", 10, [&](uint64_t d, uint64_t t) {
    calls.emplace_back(d, t);
    return calls.size() < 3;
  });
  ASSERT_FALSE(r);
  EXPECT_EQ(r.err().kind, LoadError::Kind::Cancelled);
  EXPECT_EQ(calls, (std::vector<std::pair<uint64_t, uint64_t>>{{0, 6}, {1, 6}, {2, 6}}));
}

TEST(TiffUnderlay, Refusals) {
  const test::TempDir tmp("tiff");
  const fs::path& dir = tmp.path();
  struct Case {
    const char* name;
    uint16_t spp, bits, format, photometric;
    std::string error;
  };
  // Channels, depth and sample format are judged together: 16-bit RGB is read above, float RGB is
  // refused. A single channel of 16-bit samples gets its own text, which sends the user to the
  // point loader.
  const Case cases[] = {
      {"grey_alpha", 2, 8, SAMPLEFORMAT_UINT, PHOTOMETRIC_MINISBLACK,
       "この色の形式のTIFFには対応していません"},
      {"float_rgb", 3, 32, SAMPLEFORMAT_IEEEFP, PHOTOMETRIC_RGB, "この色の形式のTIFFには対応していません"},
      {"palette", 1, 8, SAMPLEFORMAT_UINT, PHOTOMETRIC_PALETTE,
       "パレット（色の表）形式のTIFFには対応していません"},
      {"heights", 1, 16, SAMPLEFORMAT_INT, PHOTOMETRIC_MINISBLACK,
       "これは高さの値が入ったTIFFです。「開く」から点として読み込んでください"},
  };
  for (const Case& c : cases) {
    tt::Image s = rgb_picture(2, 2);
    s.spp = c.spp;
    s.bits = c.bits;
    s.format = c.format;
    s.photometric = c.photometric;
    // Zeroed samples are enough, because these refusals depend on the layout tags and not on pixel
    // values.
    s.data.assign(4u * c.spp * c.bits / 8, 0);
    const fs::path p = dir / (std::string(c.name) + ".tif");
    ASSERT_TRUE(tt::write(p, s)) << c.name;
    auto r = read_underlay_image(p, 100, no_progress());
    ASSERT_FALSE(r) << c.name;
    EXPECT_EQ(r.err().text, c.error) << c.name;
  }

  // Cut short: the strips' data is missing.
  tt::Image s = rgb_picture(37, 21);
  ASSERT_TRUE(tt::write(dir / "cut.tif", s));
  const uint64_t size = fs::file_size(dir / "cut.tif");
  std::string bytes(size, '\0');
  std::ifstream(dir / "cut.tif", std::ios::binary).read(bytes.data(), size);
  // The directory follows the image data in libtiff's layout: drop data from the middle.
  std::string cut = bytes.substr(0, 8) + std::string(bytes.begin() + 8 + 2000, bytes.end());
  // The pixels take 37 · 21 · 3 = 2331 bytes, so the 2000 dropped ones lie wholly within them. The
  // 8-byte header is kept, and with it the old offset of the directory, which has now moved
  // forward.
  test::write_file(dir / "cut2.tif", cut);
  auto r = read_underlay_image(dir / "cut2.tif", 100, no_progress());
  ASSERT_FALSE(r);
  EXPECT_EQ(r.err().kind, LoadError::Kind::BadContent);
}

// A height grid with a tie point at (500, 800) and 1 m pixels.
tt::Image height_grid(uint32_t w, uint32_t h, uint16_t bits, uint16_t format, std::vector<uint8_t> data) {
  tt::Image s;
  s.width = w;
  s.height = h;
  s.bits = bits;
  s.format = format;
  s.rows_per_strip = 1;
  s.pixel_scale = {1, 1, 0};
  // Samples stand at pixel centres, so column c of row r lands at (500.5 + c, 799.5 - r).
  s.tie_point = {0, 0, 0, 500, 800, 0};
  s.data = std::move(data);
  return s;
}

LoadResult<PointCloud> load_heights(const fs::path& p, LoadLimits limits = {}) {
  return load_height_tiff(p, limits, no_progress());
}

// Adds the origin back to each stored height and keeps the loading order, so comparing the list
// also shows which samples were dropped. Heights that a float cannot hold exactly need a
// tolerance.
std::vector<double> world_z(const PointCloud& c) {
  std::vector<double> z;
  for (const Vec3f& p : c.positions) z.push_back(to_world(c.origin, p).z);
  return z;
}

TEST(TiffHeights, FloatGridPositionsAndRefusedSamples) {
  const test::TempDir tmp("tiff");
  const fs::path& dir = tmp.path();
  const float nan = std::nanf("");
  // no_data is not set here: -9999 is dropped by the loader's own rule, just as NaN is.
  tt::Image s = height_grid(3, 2, 32, SAMPLEFORMAT_IEEEFP,
                            tt::bytes_of(std::vector<float>{10, -9999, 12, nan, 14, 15}));
  ASSERT_TRUE(tt::write(dir / "f.tif", s));
  auto c = load_heights(dir / "f.tif");
  ASSERT_TRUE(c) << load_error_text(c.err());
  ASSERT_EQ(c->size(), 4u);
  EXPECT_EQ(world_z(*c), (std::vector<double>{10, 12, 14, 15}));
  EXPECT_EQ(to_world(c->origin, c->positions[0]), (Vec3d{500.5, 799.5, 10}));
  // After two dropped samples, index 3 is the height 15 at column 2 of row 1, hence 500 + 2.5 and
  // 800 - 1.5.
  EXPECT_EQ(to_world(c->origin, c->positions[3]), (Vec3d{502.5, 798.5, 15}));
  EXPECT_EQ(c->bounds_min, (Vec3d{500.5, 798.5, 10}));
  EXPECT_EQ(c->bounds_max, (Vec3d{502.5, 799.5, 15}));
  EXPECT_EQ(c->classes, (std::vector<uint8_t>(4, 1)));
  EXPECT_EQ(c->class_histogram[1], 4u);
  EXPECT_EQ(c->source_point_count, 4u);
  EXPECT_FALSE(c->has_colour);
}

TEST(TiffHeights, SampleTypesAndNoData) {
  const test::TempDir tmp("tiff");
  const fs::path& dir = tmp.path();
  struct Case {
    const char* name;
    tt::Image spec;
    std::vector<double> kept;
  };
  // The rows mark the accepted range: -9998 stays and -9999 goes, 100000000 stays and 100000001
  // goes. As a float, 100000001 would round to 100000000 and slip through, so the check has to
  // come before narrowing.
  const std::vector<Case> cases = {
      {"u16",
       height_grid(3, 1, 16, SAMPLEFORMAT_UINT, tt::bytes_of(std::vector<uint16_t>{0, 65535, 7})),
       {0, 65535, 7}},
      {"i32",
       height_grid(3, 1, 32, SAMPLEFORMAT_INT, tt::bytes_of(std::vector<int32_t>{-9998, -9999, 100000001})),
       {-9998}},
      {"u32",
       height_grid(2, 1, 32, SAMPLEFORMAT_UINT, tt::bytes_of(std::vector<uint32_t>{100000000, 100000001})),
       {100000000}},
      {"f64",
       height_grid(2, 1, 64, SAMPLEFORMAT_IEEEFP, tt::bytes_of(std::vector<double>{-1e9, 3.25})),
       {3.25}},
  };
  for (const Case& c : cases) {
    // Each type is loaded once with both flags off and once as big-endian BigTIFF, and the kept
    // heights must not differ.
    for (bool big_endian : {false, true}) {
      tt::Image s = c.spec;
      s.big_endian = big_endian;
      s.bigtiff = big_endian;
      const fs::path p = dir / (std::string(c.name) + ".tif");
      ASSERT_TRUE(tt::write(p, s)) << c.name;
      auto cloud = load_heights(p);
      ASSERT_TRUE(cloud) << c.name << ": " << load_error_text(cloud.err());
      EXPECT_EQ(world_z(*cloud), c.kept) << c.name << (big_endian ? " big-endian" : "");
    }
  }

  struct NoDataCase {
    std::string text;
    std::vector<double> kept;
  };
  // The match has some slack: 32767 also removes 32767.03 but leaves 32766.9. White space around
  // the number is ignored, and text that is no number removes nothing.
  const NoDataCase nd_cases[] = {
      {"32767", {32766.9, 5}},
      {" 32767\n", {32766.9, 5}},
      {"none", {32767, 32767.03, 32766.9, 5}},
      {"5", {32767, 32767.03, 32766.9}},
      // An infinite no-data value matches only itself, never the finite heights.
      {"-inf", {32767, 32767.03, 32766.9, 5}},
      {"inf", {32767, 32767.03, 32766.9, 5}},
  };
  for (const NoDataCase& c : nd_cases) {
    tt::Image s = height_grid(4, 1, 64, SAMPLEFORMAT_IEEEFP,
                              tt::bytes_of(std::vector<double>{32767, 32767.03, 32766.9, 5}));
    s.no_data = c.text;
    ASSERT_TRUE(tt::write(dir / "nd.tif", s));
    auto cloud = load_heights(dir / "nd.tif");
    ASSERT_TRUE(cloud) << c.text;
    const std::vector<double> z = world_z(*cloud);
    // The loop below indexes both lists by the length of z, so the sizes must agree first. Its
    // tolerance covers float storage, where half a step just below 32768 is slightly under 0.001.
    ASSERT_EQ(z.size(), c.kept.size()) << c.text;
    for (size_t i = 0; i < z.size(); ++i) EXPECT_NEAR(z[i], c.kept[i], 1e-3) << c.text;
  }
  // Zero is an ordinary height, as the u16 case shows, until the tag names it as no-data.
  tt::Image s = height_grid(3, 1, 16, SAMPLEFORMAT_UINT, tt::bytes_of(std::vector<uint16_t>{0, 1, 2}));
  s.no_data = "0";
  ASSERT_TRUE(tt::write(dir / "nd0.tif", s));
  auto cloud = load_heights(dir / "nd0.tif");
  ASSERT_TRUE(cloud);
  EXPECT_EQ(world_z(*cloud), (std::vector<double>{1, 2}));
}

TEST(TiffHeights, TilesProgressAndLimits) {
  const test::TempDir tmp("tiff");
  const fs::path& dir = tmp.path();
  // 20 × 18 samples in 16 × 16 tiles: four chunks, three of them cut at the edges.
  std::vector<int16_t> z(20 * 18);
  // Each height equals row · 20 + column, so a loaded point tells which sample it came from. The
  // largest, 359, fits in 16 bits.
  for (size_t i = 0; i < z.size(); ++i) z[i] = static_cast<int16_t>(i);
  tt::Image s = height_grid(20, 18, 16, SAMPLEFORMAT_INT, tt::bytes_of(z));
  s.tile_width = s.tile_height = 16;
  s.compression = COMPRESSION_ADOBE_DEFLATE;
  ASSERT_TRUE(tt::write(dir / "t.tif", s));
  std::vector<std::pair<uint64_t, uint64_t>> calls;
  auto c = load_height_tiff(dir / "t.tif", {}, [&](uint64_t d, uint64_t t) {
    calls.emplace_back(d, t);
    return true;
  });
  ASSERT_TRUE(c) << load_error_text(c.err());
  ASSERT_EQ(c->size(), 360u);
  // Chunk order, row by row inside each chunk: the second chunk starts at column 16.
  EXPECT_EQ(to_world(c->origin, c->positions[0]), (Vec3d{500.5, 799.5, 0}));
  // The first tile supplies 16 · 16 = 256 points, so index 256 is row 0, column 16, with height
  // 16.
  EXPECT_EQ(to_world(c->origin, c->positions[256]), (Vec3d{516.5, 799.5, 16}));
  std::vector<std::pair<uint64_t, uint64_t>> want;
  // Four chunks are walked twice, first to count and then to fill, which makes a total of 8.
  // Progress is reported before each chunk, so (8, 8) does not appear.
  for (uint64_t k = 0; k < 8; ++k) want.emplace_back(k, 8);
  EXPECT_EQ(calls, want);

  LoadLimits few;
  // The chunks hold 256, 64, 32 and 8 samples. The running count passes 359 only in the last one,
  // so the error can name the full 360.
  few.max_points = 359;
  c = load_heights(dir / "t.tif", few);
  ASSERT_FALSE(c);
  EXPECT_EQ(c.err().kind, LoadError::Kind::TooManyPoints);
  EXPECT_EQ(c.err().points, 360u);
  EXPECT_EQ(c.err().limit, 359u);
  LoadLimits small;
  // The memory budget is turned into a point limit at 20 bytes a point, so this one also allows
  // 359. A change in the cost per point has to be followed here.
  small.memory_budget = 359 * 20;
  c = load_heights(dir / "t.tif", small);
  ASSERT_FALSE(c);
  EXPECT_EQ(c.err().points, 360u);
  EXPECT_EQ(c.err().limit, 359u);

  // Far over the limit, the count stops at the first chunk that passes it instead of
  // walking the whole grid first.
  calls.clear();
  LoadLimits tiny;
  tiny.max_points = 10;
  c = load_height_tiff(dir / "t.tif", tiny, [&](uint64_t d, uint64_t t) {
    calls.emplace_back(d, t);
    return true;
  });
  ASSERT_FALSE(c);
  EXPECT_EQ(c.err().kind, LoadError::Kind::TooManyPoints);
  EXPECT_EQ(c.err().points, 256u);  // the first tile's samples
  EXPECT_EQ(c.err().limit, 10u);
  EXPECT_EQ(calls.size(), 1u);

  size_t n = 0;
  // The first four calls belong to counting and the fifth opens the filling pass. The sixth
  // returns false when one chunk has been filled, and that partial cloud must not be returned.
  c = load_height_tiff(dir / "t.tif", {}, [&](uint64_t, uint64_t) { return ++n < 6; });  // cancel in pass 2
  ASSERT_FALSE(c);
  EXPECT_EQ(c.err().kind, LoadError::Kind::Cancelled);
}

TEST(TiffHeights, Refusals) {
  const test::TempDir tmp("tiff");
  const fs::path& dir = tmp.path();
  struct Case {
    const char* name;
    tt::Image spec;
    std::string error;
  };
  const std::string bad_type = "この形式の高さの値には対応していません";
  // The byte counts follow the depth: two 12-bit samples pack into 3 bytes. A grid with nothing
  // but -9999 is an error and not an empty cloud.
  std::vector<Case> cases = {
      {"grey8", height_grid(2, 1, 8, SAMPLEFORMAT_UINT, {1, 2}),
       "これは色の画像のTIFFのようです。高さの点としては読めません（「GeoTIFF」ボタンから、下敷きとして表示で"
       "きます）"},
      {"u64", height_grid(1, 1, 64, SAMPLEFORMAT_UINT, std::vector<uint8_t>(8, 0)), bad_type},
      {"i64", height_grid(1, 1, 64, SAMPLEFORMAT_INT, std::vector<uint8_t>(8, 0)), bad_type},
      {"f16", height_grid(1, 1, 16, SAMPLEFORMAT_IEEEFP, std::vector<uint8_t>(2, 0)), bad_type},
      {"u12", height_grid(2, 1, 12, SAMPLEFORMAT_UINT, std::vector<uint8_t>(3, 0)), bad_type},
      {"all_nodata",
       height_grid(2, 1, 32, SAMPLEFORMAT_IEEEFP, tt::bytes_of(std::vector<float>{-9999, -9999})),
       "高さの値が1つもありませんでした"},
      {"no_georeference", height_grid(1, 1, 16, SAMPLEFORMAT_UINT, {0, 0}),
       "座標の情報がありません。同じ名前のワールドファイル（.tfw）を、同じフォルダーに置いてください"},
  };
  // This edits the last entry, so no_georeference must stay at the end of the list. A tie point
  // without a pixel scale does not place the grid.
  cases.back().spec.pixel_scale.clear();
  for (const Case& c : cases) {
    const fs::path p = dir / (std::string(c.name) + ".tif");
    ASSERT_TRUE(tt::write(p, c.spec)) << c.name;
    auto cloud = load_heights(p);
    ASSERT_FALSE(cloud) << c.name;
    EXPECT_EQ(cloud.err().text, c.error) << c.name;
  }
}

}  // namespace
}  // namespace zelphar
