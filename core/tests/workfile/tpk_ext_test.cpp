/*
 * Exercises the optional extension that follows the main body and carries drawing layers and
 * underlay images. Most cases fill a WorkFile, write it with write_work_file_extension, drop the
 * tag and parse the remaining area, so writer and parser are tested as a pair. Two further tests
 * call the save-time limits and the pixel decoder directly. Parsing does not decode pixels, which
 * is why a three-byte dummy buffer serves for an underlay of any stated size.
 */
#include "zelphar/tpk_ext.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cmath>
#include <cstring>

#include "zelphar/tpk_format.h"

namespace zelphar {
namespace {

template <class T>
void put(std::vector<uint8_t>& b, T v) {
  const auto* p = reinterpret_cast<const uint8_t*>(&v);
  b.insert(b.end(), p, p + sizeof v);
}

std::vector<uint8_t> area_of(const WorkFile& w) {
  BodyWriter o;
  write_work_file_extension(o, w);
  // The parser takes the area without its 4-byte tag, so the tag is skipped here.
  return {o.bytes().begin() + 4, o.bytes().end()};  // after the tag
}

std::string ext_error(const std::vector<uint8_t>& area) {
  auto r = parse_work_file_extension(area);
  return r.ok() ? "ok" : r.err().text;
}

std::vector<uint8_t> zlib(const std::vector<uint8_t>& raw) {
  // compressBound gives the worst-case size. compress2 then overwrites n with the length really
  // used, and the buffer must be shrunk to it or the stream would carry trailing bytes.
  uLongf n = compressBound(raw.size());
  std::vector<uint8_t> out(n);
  compress2(out.data(), &n, raw.data(), raw.size(), 1);
  out.resize(n);
  return out;
}

UnderlayImage underlay(uint32_t w, uint32_t h) {
  UnderlayImage u;
  u.name = "写真";
  u.width = w;
  u.height = h;
  // These bytes are not a zlib stream. They only give the pixel block a known length of 3, which
  // the size sums below rely on.
  u.pixels = std::make_shared<const std::vector<uint8_t>>(std::vector<uint8_t>{1, 2, 3});
  return u;
}

TEST(TpkExt, NoTagWithoutDrawingsOrUnderlays) {
  const std::vector<uint8_t> image = serialize_work_file(WorkFile{});
  EXPECT_NE(std::string(image.end() - 4, image.end()), "EXT1");
  WorkFile w;
  w.underlays = {underlay(1, 1)};
  const std::vector<uint8_t> with = serialize_work_file(w);
  // The extension adds 129 bytes here: 13 for the tag, one byte and two counts, then 116 for the
  // underlay, including 6 bytes of UTF-8 name and 3 of pixels.
  EXPECT_EQ(with.size(), image.size() + 4 + 1 + 4 + 4 + (4 + 6 + 3 + 16 + 4 + 64 + 8 + 8 + 3));
}

TEST(TpkExt, ClampsWidthAndOpacity) {
  struct Case {
    float stored, width_read;  // 0: no width
  };
  // A width that is zero, negative or not finite reads back as no width. Other values are clamped
  // to 0.5 to 10, so 0.1 becomes 0.5 and 25 becomes 10.
  const Case widths[] = {{-1, 0}, {0, 0}, {INFINITY, 0}, {NAN, 0}, {0.1f, 0.5f}, {25, 10}, {3, 3}};
  for (const Case& c : widths) {
    WorkFile w;
    w.drawing_layers.resize(1);
    w.drawing_layers[0].line_width = c.stored;
    auto r = parse_work_file_extension(area_of(w));
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(r->drawing_layers[0].line_width.value_or(0), c.width_read) << c.stored;
  }
  // Opacity is clamped to 0 to 1, and NaN reads as fully opaque. The second field of Case holds
  // the expected opacity here.
  const Case opacities[] = {{1.5f, 1}, {-0.2f, 0}, {NAN, 1}, {0.25f, 0.25f}};
  for (const Case& c : opacities) {
    WorkFile w;
    w.underlays = {underlay(1, 1)};
    w.underlays[0].opacity = c.stored;
    auto r = parse_work_file_extension(area_of(w));
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(r->underlays[0].opacity, c.width_read) << c.stored;
  }
}

TEST(TpkExt, CountsAndSizes) {
  auto layers_area = [](size_t layers, size_t polylines_in_first) {
    WorkFile w;
    w.drawing_layers.resize(layers);
    w.drawing_layers[0].polylines.resize(polylines_in_first);
    return area_of(w);
  };
  // Both limits are inclusive: 256 layers and 500,000 polylines read, and one more of either is a
  // count error. The polylines are empty, so the point limit plays no part.
  EXPECT_EQ(ext_error(layers_area(256, 500'000)), "ok");
  EXPECT_EQ(ext_error(layers_area(257, 0)), kExtCountText);
  EXPECT_EQ(ext_error(layers_area(2, 500'001)), kExtCountText);

  WorkFile points;
  points.drawing_layers.resize(1);
  // The point limit of 5,000,000 is shared by the polylines: neither exceeds it alone, but
  // together they hold 5,000,001. Dropping the one-point polyline brings the total exactly to the
  // limit.
  points.drawing_layers[0].polylines = {Polyline3d(5'000'000), Polyline3d(1)};
  EXPECT_EQ(ext_error(area_of(points)), kExtCountText);
  points.drawing_layers[0].polylines.pop_back();
  EXPECT_EQ(ext_error(area_of(points)), "ok");
  // Being finite is not enough for a coordinate: 1e13 is out of range and gives a value error
  // rather than a count error.
  points.drawing_layers[0].polylines[0][7].y = 1e13;
  EXPECT_EQ(ext_error(area_of(points)), kExtValueText);

  struct Size {
    uint32_t w, h;
    bool ok;
  };
  // The limit of 8192 applies to each side on its own, so 8193 by 1 is refused although it has few
  // pixels. A zero side is refused too.
  for (Size s : {Size{8192, 8192, true}, Size{8193, 1, false}, Size{1, 0, false}, Size{0, 5, false}}) {
    WorkFile w;
    w.underlays = {underlay(s.w, s.h)};
    EXPECT_EQ(ext_error(area_of(w)), s.ok ? "ok" : kUnderlaySizeText) << s.w << "x" << s.h;
  }
  WorkFile many;
  many.underlays.assign(17, underlay(1, 1));
  EXPECT_EQ(ext_error(area_of(many)), kExtCountText);
  WorkFile far;
  far.underlays = {underlay(1, 1)};
  far.underlays[0].corners[3].x = NAN;
  EXPECT_EQ(ext_error(area_of(far)), kExtValueText);
}

TEST(TpkExt, TruncationAndNames) {
  EXPECT_EQ(ext_error({0, 0, 0, 0}), kExtTruncatedText);  // tag followed by only 4 bytes
  WorkFile w;
  w.drawing_layers.resize(1);
  w.drawing_layers[0].name = std::string(998, 'a') + "地";  // 1001 bytes: cut before the character
  w.drawing_layers[0].polylines = {{{1, 2, 3}}};
  w.underlays = {underlay(2, 2)};
  const std::vector<uint8_t> area = area_of(w);
  auto r = parse_work_file_extension(area);
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(r->drawing_layers[0].name, std::string(998, 'a'));
  // Every proper prefix must fail, since this area has no optional tail. A count error is allowed
  // beside the truncation error because the cut can leave a count in place without its data.
  for (size_t cut = 0; cut < area.size(); ++cut) {
    const std::string e = ext_error({area.begin(), area.begin() + static_cast<long>(cut)});
    EXPECT_TRUE(e == kExtTruncatedText || e == kExtCountText) << cut << " " << e;
  }
  std::vector<uint8_t> long_name = {0};
  put<uint32_t>(long_name, 1);
  put<uint32_t>(long_name, 1001);
  // The 1001 name bytes and 13 more are really there, so the error can only come from the length
  // limit and not from a short buffer.
  long_name.resize(long_name.size() + 1001 + 13, 0);
  EXPECT_EQ(ext_error(long_name), kNameTooLongText);
}

TEST(TpkExt, SaveLimits) {
  std::vector<CadLayer> layers(256);
  layers[0].polylines.resize(500'000);
  EXPECT_TRUE(check_overlay_save_limits(layers, {}).ok());
  // The polyline limit is a total over the layers: 500,000 in the first and 1 in the second is one
  // too many.
  layers[1].polylines.resize(1);
  EXPECT_EQ(check_overlay_save_limits(layers, {}).err().text, kTooMuchDrawingText);
  layers[1].polylines.clear();
  layers.resize(257);
  EXPECT_EQ(check_overlay_save_limits(layers, {}).err().text, kTooMuchDrawingText);
  std::vector<UnderlayImage> underlays(17, underlay(1, 1));
  EXPECT_EQ(check_overlay_save_limits({}, underlays).err().text, kTooManyUnderlaysText);
  underlays.resize(2);
  // The second underlay still holds its 3 bytes, so the sum lands exactly on the limit. Giving it
  // 4 bytes below passes the limit by one.
  underlays[0].pixels = std::make_shared<const std::vector<uint8_t>>(kMaxUnderlayPixelBytes - 3);
  EXPECT_TRUE(check_overlay_save_limits({}, underlays).ok());  // exactly 512 MiB together
  underlays[1].pixels = std::make_shared<const std::vector<uint8_t>>(4);
  EXPECT_EQ(check_overlay_save_limits({}, underlays).err().text, kTooManyUnderlaysText);
}

TEST(TpkExt, DecodePixels) {
  // Pixels take 4 bytes each, so a 3 by 2 image must unpack to exactly 24 bytes. Streams that
  // unpack to 25 or 23 are both refused as broken.
  std::vector<uint8_t> raw(3 * 2 * 4);
  for (size_t i = 0; i < raw.size(); ++i) raw[i] = static_cast<uint8_t>(i * 7);
  auto ok = decode_underlay_pixels(zlib(raw), 3, 2);
  ASSERT_TRUE(ok.ok());
  EXPECT_EQ(*ok, raw);
  std::vector<uint8_t> longer = raw, shorter = raw;
  longer.push_back(1);
  shorter.pop_back();
  EXPECT_EQ(decode_underlay_pixels(zlib(longer), 3, 2).err().text, kUnderlayBrokenText);
  EXPECT_EQ(decode_underlay_pixels(zlib(shorter), 3, 2).err().text, kUnderlayBrokenText);
  std::vector<uint8_t> cut = zlib(raw);
  cut.resize(cut.size() / 2);
  EXPECT_EQ(decode_underlay_pixels(cut, 3, 2).err().text, kUnderlayBrokenText);
  EXPECT_EQ(decode_underlay_pixels({}, 3, 2).err().text, kUnderlayBrokenText);
  // The stream itself is good in these two cases, so the error shows that the stated size is
  // checked as well.
  EXPECT_EQ(decode_underlay_pixels(zlib(raw), 0, 2).err().text, kUnderlaySizeText);
  EXPECT_EQ(decode_underlay_pixels(zlib(raw), 8193, 2).err().text, kUnderlaySizeText);
}

}  // namespace
}  // namespace zelphar
