/*
 * Pins the layout and limits of the work file through round trips and through images built or
 * patched by hand. serialize_work_file makes a version-3 image with a 16-byte header (magic,
 * version, body length), and parse_work_file_body turns it back into a record or an error text.
 * Where the writer would cut a value to its limit, the tests put raw bytes into the image instead,
 * so that the reader's own check is reached. The fixed offsets are counted through empty sections,
 * so a change of layout moves them. The last test covers the UTF-8 helpers.
 */
#include "zelphar/tpk_format.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <set>

#include "support/work_files.h"
#include "zelphar/tin_build.h"
#include "zelphar/tpk_catalog.h"
#include "zelphar/tpk_ext.h"
#include "zelphar/utf8.h"

namespace zelphar {
namespace {

using test::rich_work_file;

std::vector<uint8_t> bytes_of(std::string_view s) {
  return {s.begin(), s.end()};
}

// Appends the value's in-memory bytes, so a hand-built image matches the format only where the
// host's byte order is the file's.
template <class T>
void put(std::vector<uint8_t>& b, T v) {
  const auto* p = reinterpret_cast<const uint8_t*>(&v);
  b.insert(b.end(), p, p + sizeof v);
}

// A version-3 image from body bytes, with the body length filled in.
std::vector<uint8_t> v3_image(const std::vector<uint8_t>& body) {
  std::vector<uint8_t> out = bytes_of("TPK1");
  put<uint32_t>(out, 3);
  put<uint64_t>(out, body.size());
  out.insert(out.end(), body.begin(), body.end());
  return out;
}

std::vector<uint8_t> body_of(const std::vector<uint8_t>& image) {
  // Works for version-3 images only: versions 1 and 2 have an 8-byte header without a body length.
  return {image.begin() + 16, image.end()};
}

// The body of an empty record without its last 12 bytes (route count, line count, step),
// so tests can append hand-made route and line sections.
std::vector<uint8_t> body_before_routes() {
  std::vector<uint8_t> b = body_of(serialize_work_file(WorkFile{}));
  // An empty body is 77 bytes, so 65 remain, and the last of them is the axis order.
  b.erase(b.end() - 12, b.end());
  return b;
}

std::string parse_error(const std::vector<uint8_t>& data) {
  auto r = parse_work_file_body(data);
  return r.ok() ? std::string("ok") : r.err().text;
}

TEST(TpkLayout, EmptyRecordIsByteExact) {
  const std::vector<uint8_t> image = serialize_work_file(WorkFile{});
  std::vector<uint8_t> body;
  for (int i = 0; i < 4; ++i) put<uint64_t>(body, 0);  // origin x, y, z, point count
  put<uint32_t>(body, 0);                              // source name
  put<uint32_t>(body, 0), put<uint32_t>(body, 0);      // TIN layers, active TIN
  put<uint32_t>(body, 0);                              // breaklines
  body.push_back(0);                                   // density flag
  put<uint32_t>(body, 0);                              // two-point measurements
  body.push_back(0);                                   // cloud source flag
  put<uint32_t>(body, 0);                              // import records
  body.push_back(0);                                   // cloud state flag
  put<uint32_t>(body, 0);                              // class settings
  body.push_back(0), body.push_back(0);                // zone, axis order
  put<uint32_t>(body, 0), put<uint32_t>(body, 0);      // routes, measurement lines
  put<uint32_t>(body, 0);                              // thinning step
  EXPECT_EQ(image, v3_image(body));
  // The body adds up as 32 + 4 + 8 + 4 + 1 + 4 + 1 + 4 + 1 + 4 + 2 + 8 + 4 = 77 bytes. Other tests
  // take their offsets from this sum.
  EXPECT_EQ(image.size(), 16u + 77u);
  EXPECT_EQ(std::vector<uint8_t>(image.begin(), image.begin() + 4), bytes_of("TPK1"));
}

TEST(TpkLayout, HeaderErrors) {
  struct Case {
    std::vector<uint8_t> data;
    std::string error;
  };
  std::vector<uint8_t> v0 = bytes_of("TPK1"), v4 = bytes_of("TPK1");
  // Nothing follows the version number here, so these two cases also show that an unknown version
  // is reported before the body length is looked for.
  put<uint32_t>(v0, 0), put<uint32_t>(v4, 4);
  std::vector<uint8_t> v3_short = bytes_of("TPK1");
  put<uint32_t>(v3_short, 3), v3_short.push_back(0);
  std::vector<uint8_t> one_too_long = serialize_work_file(WorkFile{});
  // Byte 8 is the lowest byte of the body length, which goes from 77 to 78. A body said to run
  // past the end of the data has its own message, apart from the truncation one.
  one_too_long[8] += 1;
  const Case cases[] = {
      {{}, kTpkTruncatedText},
      {bytes_of("TPK"), kTpkTruncatedText},
      {bytes_of("TPK2xxxx"), kTpkNotWorkFileText},
      {bytes_of("TPK1"), kTpkTruncatedText},
      {bytes_of("TPK1abc"), kTpkTruncatedText},
      {v0, "この版（0）の作業ファイルは読めません"},
      {v4, "この版（4）の作業ファイルは読めません"},
      {v3_short, kTpkTruncatedText},
      {one_too_long, kTpkBodySizeText},
  };
  for (const Case& c : cases) EXPECT_EQ(parse_error(c.data), c.error) << c.data.size();
}

TEST(TpkLayout, OldVersionsNeedEverySection) {
  std::vector<uint8_t> v1 = bytes_of("TPK1");
  put<uint32_t>(v1, 1);
  // Zero bytes make a valid empty record. The 49 bytes are the version-3 sections up to and
  // including the density flag, and version 2 adds the 4-byte measurement count, which gives 53.
  v1.resize(8 + 49, 0);
  auto r = parse_work_file_body(v1);
  ASSERT_TRUE(r.ok()) << r.err().text;
  EXPECT_EQ(r->catalog_offset, v1.size());
  // Even the last flag byte is required in the old versions, unlike version 3, where a body may
  // end early after the zone.
  v1.pop_back();
  EXPECT_EQ(parse_error(v1), kTpkTruncatedText);

  std::vector<uint8_t> v2 = bytes_of("TPK1");
  put<uint32_t>(v2, 2);
  v2.resize(8 + 53, 0);
  EXPECT_EQ(parse_error(v2), "ok");
  v2.pop_back();
  EXPECT_EQ(parse_error(v2), kTpkTruncatedText);
}

TEST(TpkLayout, RichRecordRoundTrips) {
  const WorkFile w = rich_work_file();
  const std::vector<uint8_t> image = serialize_work_file(w);
  std::vector<uint8_t> with_tail = image;
  with_tail.insert(with_tail.end(), {1, 2, 3, 4, 5});  // bytes after the body are not read
  auto r = parse_work_file_body(with_tail);
  ASSERT_TRUE(r.ok()) << r.err().text;
  const WorkFile& b = *r;
  // Writing the parsed record again must give the same bytes. That alone would not reveal a field
  // that the writer leaves out, so the fields are also compared with the source record below.
  EXPECT_EQ(serialize_work_file(b), image);
  // The catalog starts where the stated body ends, not at the end of the data, so the five extra
  // bytes do not move it.
  EXPECT_EQ(b.catalog_offset, image.size());
  EXPECT_EQ(b.origin, w.origin);
  EXPECT_EQ(b.source_cloud_name, w.source_cloud_name);
  EXPECT_EQ(b.tin_layers, w.tin_layers);
  EXPECT_EQ(b.active_tin, 1u);
  EXPECT_EQ(b.breaklines, w.breaklines);
  ASSERT_TRUE(b.density_result && b.density_result->region);
  const auto& circle = std::get<CircleShape>(b.density_result->region->shape);
  EXPECT_EQ(circle.centre_x, 10);
  EXPECT_EQ(circle.centre_y, 20);
  EXPECT_EQ(circle.radius, 2.5);
  EXPECT_EQ(b.density_result->region->z_min, 1.0);
  EXPECT_FALSE(b.density_result->region->z_max);
  EXPECT_FALSE(b.density_result->region->select_inside);
  EXPECT_EQ(b.density_result->grid.mean_z, w.density_result->grid.mean_z);
  EXPECT_EQ(b.cloud_source, w.cloud_source);
  EXPECT_EQ(b.import_records, w.import_records);
  EXPECT_EQ(b.cloud_state, w.cloud_state);
  EXPECT_EQ(b.class_settings_text, w.class_settings_text);
  EXPECT_EQ(b.zone, 9);
  EXPECT_EQ(b.axis_order, 2);
  ASSERT_EQ(b.flight_routes.size(), 1u);
  EXPECT_EQ(b.flight_routes[0].waypoints[0].heading, 90.0);
  EXPECT_FALSE(b.flight_routes[0].waypoints[0].speed);
  EXPECT_EQ(b.flight_routes[0].take_off_point, (Vec3d{1, 2, 3}));
  EXPECT_EQ(b.flight_routes[0].path, w.flight_routes[0].path);
  EXPECT_EQ(b.measurement_lines.size(), 2u);
  EXPECT_EQ(b.thinning_step, 3u);
  EXPECT_EQ(b.drawing_swap_xy, 1);
  ASSERT_EQ(b.drawing_layers.size(), 1u);
  EXPECT_EQ(b.drawing_layers[0].line_width, 2.5f);
  ASSERT_EQ(b.underlays.size(), 1u);
  EXPECT_EQ(*b.underlays[0].pixels, *w.underlays[0].pixels);
}

TEST(TpkLayout, EveryCutOfTheBodyGivesATruncationOrCountError) {
  // Shortening the stated body length anywhere is either a complete shorter record (only
  // from axis_order on, or inside ignored trailing bytes) or one of the damage messages.
  WorkFile w = rich_work_file();
  std::vector<uint8_t> image = serialize_work_file(w);
  const std::set<std::string> damage = {kTpkTruncatedText, kTpkCountText, kExtTruncatedText, kExtCountText};
  size_t complete = 0;
  for (uint64_t cut = 0; cut + 16 < image.size(); ++cut) {
    std::vector<uint8_t> data(image.begin(), image.begin() + static_cast<long>(16 + cut));
    // The stated length has to follow the cut. With the old length each case would stop at the
    // header's body size check and never reach the sections.
    std::memcpy(data.data() + 8, &cut, 8);
    auto r = parse_work_file_body(data);
    if (r.ok()) {
      ++complete;
      continue;
    }
    EXPECT_TRUE(damage.count(r.err().text)) << "cut " << cut << ": " << r.err().text;
  }
  // The cuts that read as complete are exactly: after zone, after axis_order, after the
  // routes, after the lines, 1..3 bytes into the step, after the step, and 1..3 bytes of
  // the tag (fewer than 4 bytes: no extension).
  EXPECT_EQ(complete, 11u);
}

TEST(TpkLayout, SectionLimits) {
  struct Case {
    const char* what;
    WorkFile w;
    std::string error;  // of the record one past the limit; the limit itself reads
  };
  auto with = [](auto fill) {
    WorkFile w;
    fill(w);
    return w;
  };
  // Each case is one past a limit. The writer does not cut the counts of layers, breaklines,
  // breakline points, measurements and imports, so the reader refuses them. It does cut the long
  // texts, so those cases read as ok.
  std::vector<Case> cases;
  cases.push_back(
      {"TIN layers", with([](WorkFile& w) { w.tin_layers.resize(65); }), "三角網のレイヤが多すぎます"});
  cases.push_back(
      {"breaklines", with([](WorkFile& w) { w.breaklines.resize(200'001); }), "ブレイクラインが多すぎます"});
  cases.push_back({"breakline points",
                   with([](WorkFile& w) { w.breaklines = {std::vector<Vec3d>(200'001)}; }),
                   "ブレイクラインの点が多すぎます"});
  cases.push_back({"measurements", with([](WorkFile& w) { w.two_point_measurements.resize(100'001); }),
                   "計測が多すぎます"});
  cases.push_back(
      {"imports", with([](WorkFile& w) { w.import_records.resize(1001); }), "インポートの記録が多すぎます"});
  cases.push_back({"class settings",
                   with([](WorkFile& w) { w.class_settings_text = std::string(2'000'001, 'a'); }), "ok"});
  cases.push_back(
      {"source name", with([](WorkFile& w) { w.source_cloud_name = std::string(4097, 'a'); }), "ok"});
  cases.push_back({"TIN name", with([](WorkFile& w) {
                     w.tin_layers.resize(1);
                     w.tin_layers[0].name = std::string(1001, 'a');
                   }),
                   "ok"});
  for (Case& c : cases) {
    EXPECT_EQ(parse_error(serialize_work_file(c.w)), c.error) << c.what;
  }
  // Exactly at the limits.
  WorkFile at;
  at.tin_layers.resize(64);
  at.breaklines.resize(200'000);
  // The number of breaklines and the number of their points have separate limits of 200,000, so
  // both can be full in one record.
  at.breaklines[0].resize(200'000);
  at.two_point_measurements.resize(100'000);
  at.import_records.resize(1000);
  at.class_settings_text = std::string(2'000'000, 'a');
  at.source_cloud_name = std::string(4096, 'b');
  EXPECT_EQ(parse_error(serialize_work_file(at)), "ok");
}

TEST(TpkLayout, StoredLengthsPastTheirLimitsAreRefusedBeforeTheBytes) {
  // Names and texts that the writer cuts, stored over-long by hand.
  auto patch_u32 = [](std::vector<uint8_t>& image, size_t at, uint32_t v) { std::memcpy(&image[at], &v, 4); };
  std::vector<uint8_t> image = serialize_work_file(WorkFile{});
  // Offset 48 is the length of the source name, after the 16-byte header and 32 bytes of origin
  // and point count. The image holds nowhere near 4097 more bytes, so getting this message and not
  // the truncation one proves that the limit is checked first.
  patch_u32(image, 16 + 32, 4097);
  EXPECT_EQ(parse_error(image), "元の点群の場所が長すぎます");

  WorkFile named;
  named.tin_layers.resize(1);
  image = serialize_work_file(named);
  // The extra 4 bytes are the empty source name's length and the 8 are the layer count and active
  // TIN, so offset 60 is the first layer's name length.
  patch_u32(image, 16 + 32 + 4 + 8, 1001);
  EXPECT_EQ(parse_error(image), kNameTooLongText);
  patch_u32(image, 16 + 32 + 4 + 8, 1000);  // a name of 1000 bytes is fine when its bytes are there
  // The name bytes go in right after their 4-byte length. The body length in the header must then
  // be rewritten, or the stated body would stop 1000 bytes too soon.
  image.insert(image.begin() + 16 + 32 + 4 + 8 + 4, 1000, 'x');
  uint64_t length = image.size() - 16;
  std::memcpy(&image[8], &length, 8);
  EXPECT_EQ(parse_error(image), "ok");

  std::vector<uint8_t> body = body_of(serialize_work_file(WorkFile{}));
  // Counted from the end: 4 bytes of this count, 2 for zone and axis order, 8 for the route and
  // line counts, and 4 for the step make 18.
  patch_u32(body, body.size() - 18, 2'000'001);  // class settings count
  EXPECT_EQ(parse_error(v3_image(body)), "分類の設定が大きすぎます");
}

TEST(TpkLayout, WriterCutsNamesByBytes) {
  WorkFile w;
  w.tin_layers.resize(1);
  w.tin_layers[0].name = std::string(999, 'a') + "地";  // the 3-byte character straddles byte 1000
  auto r = parse_work_file_body(serialize_work_file(w));
  ASSERT_TRUE(r.ok());
  // The cut at 1000 bytes leaves only the first byte of the character, which comes back as one
  // U+FFFD. The name read is thus 999 + 3 = 1002 bytes long. Extension names behave differently:
  // they are cut before the character.
  EXPECT_EQ(r->tin_layers[0].name, std::string(999, 'a') + "\xEF\xBF\xBD");
}

// The work file keeps the TINs the builder makes: both headers in one unit, and a TIN with
// breakline vertices (no source point) stored as a layer comes back unchanged.
TEST(TpkLayout, BuiltTinTravelsAsALayer) {
  std::vector<Vec3f> points;
  for (int i = 0; i < 5; ++i)
    for (int j = 0; j < 5; ++j) points.push_back({float(i), float(j), float(i + j) * 0.5f});
  const std::vector<uint8_t> classes(points.size(), 2);
  // The line runs at y = 2.1, between the rows of the 5 by 5 grid, so the vertices it adds do not
  // coincide with a source point.
  const std::vector<Polyline3d> lines = {{{0.25, 2.1, 1}, {3.75, 2.1, 3}}};
  auto tin = tin_from_points(points, classes, all_classes_mask(), std::nullopt, 1.0, 0, lines, no_progress());
  ASSERT_TRUE(tin.ok()) << tin.err().text;
  WorkFile w;
  // Links must be below the point count, so the record has to state the 25 points. Left at 0, the
  // links to real points would be refused.
  w.point_count = points.size();
  w.tin_layers = {TinLayer{"三角網1", {80, 220, 255}, true, tin->vertices, tin->triangles, tin->source}};
  // Makes sure the TIN really has vertices without a source point. Otherwise the comparison below
  // would pass without testing them.
  ASSERT_NE(std::count(tin->source.begin(), tin->source.end(), kNoSourcePoint), 0);
  auto back = parse_work_file_body(serialize_work_file(w));
  ASSERT_TRUE(back.ok()) << back.err().text;
  EXPECT_EQ(back->tin_layers, w.tin_layers);
}

TEST(TpkLayout, TinChecks) {
  struct Case {
    const char* what;
    void (*change)(WorkFile&);
    std::string error;
  };
  // Each case changes one thing in a valid layer of three vertices. Vertex indices run from 0 to
  // 2, so 3 is the first bad one, and a link equal to the point count is likewise one too far. An
  // empty link list is allowed, but a partly filled one is not.
  const Case cases[] = {
      {"no links", [](WorkFile& w) { w.tin_layers[0].source_links.clear(); }, "ok"},
      {"no-point link with any count",
       [](WorkFile& w) {
         w.point_count = 0, w.tin_layers[0].source_links = {kNoSourcePoint, kNoSourcePoint, kNoSourcePoint};
       },
       "ok"},
      {"link = point count", [](WorkFile& w) { w.tin_layers[0].source_links[0] = 10; },
       "点群との結びつきが、点の数を超えています（壊れている可能性があります）"},
      {"link count", [](WorkFile& w) { w.tin_layers[0].source_links.pop_back(); },
       "点群との結びつきの数が合いません"},
      {"index count", [](WorkFile& w) { w.tin_layers[0].triangles.push_back(0); }, "三角形の数が合いません"},
      {"index range", [](WorkFile& w) { w.tin_layers[0].triangles[2] = 3; },
       "三角形が、存在しない点を指しています（壊れている可能性があります）"},
      {"NaN vertex", [](WorkFile& w) { w.tin_layers[0].vertices[1].z = NAN; },
       "三角網の座標が正しくありません"},
      {"infinite vertex", [](WorkFile& w) { w.tin_layers[0].vertices[1].x = INFINITY; },
       "三角網の座標が正しくありません"},
  };
  for (const Case& c : cases) {
    WorkFile w = rich_work_file();
    w.tin_layers.resize(1);
    w.active_tin = 0;
    c.change(w);
    EXPECT_EQ(parse_error(serialize_work_file(w)), c.error) << c.what;
  }
}

TEST(TpkLayout, ActiveTinFallsBackOnlyWhenThereAreLayers) {
  WorkFile w;
  w.tin_layers.resize(3);
  w.active_tin = 5;
  // Index 5 is outside the three layers, so it falls back to 0. With no layers there is nothing to
  // fall back to, and the stored 5 is kept as it is.
  EXPECT_EQ(parse_work_file_body(serialize_work_file(w))->active_tin, 0u);
  w.tin_layers.clear();
  EXPECT_EQ(parse_work_file_body(serialize_work_file(w))->active_tin, 5u);
}

TEST(TpkLayout, DensityAndRegion) {
  auto region_error = [](std::optional<Region> region) {
    WorkFile w = rich_work_file();
    w.density_result->region = std::move(region);
    return parse_error(serialize_work_file(w));
  };
  EXPECT_EQ(region_error(std::nullopt), "ok");
  EXPECT_EQ(region_error(Region{{}, {}, RectangleShape{1, 2, 3, 4}, true}), "ok");
  EXPECT_EQ(region_error(Region{{}, {}, PolygonShape{std::vector<PlanPoint>(64, PlanPoint{1, 2})}, true}),
            "ok");
  // Too many vertices and too few give different messages: 65 is treated as a damaged count, while
  // 2 is told the allowed range of 3 to 64.
  EXPECT_EQ(region_error(Region{{}, {}, PolygonShape{std::vector<PlanPoint>(65)}, true}), kTpkCountText);
  EXPECT_EQ(region_error(Region{{}, {}, PolygonShape{std::vector<PlanPoint>(2)}, true}),
            "多角形の頂点数は3〜64個にしてください");
  // The first value of CircleShape is the radius, so this circle has radius 0.
  EXPECT_EQ(region_error(Region{{}, {}, CircleShape{0, 1, 1}, true}), "円の半径は0より大きくしてください");
  EXPECT_EQ(region_error(Region{5.0, 1.0, RectangleShape{1, 2, 3, 4}, true}),
            "高さの下限は上限以下にしてください");

  // Shape byte 4, and a density flag of 2 meaning no result.
  WorkFile w;
  w.density_result = DensityResult{};
  w.density_result->grid.cell = 1;
  std::vector<uint8_t> image = serialize_work_file(w);
  image.back() = 0;
  // Counted through the image: header, origin and point count, name length, layer count and active
  // TIN, breakline count, density flag, then 48 bytes of the result. The grid is 0 by 0, so no
  // cell data lies before the shape byte.
  const size_t shape_at = 16 + 32 + 4 + 8 + 4 + 1 + 40 + 8;
  ASSERT_EQ(image[shape_at], 0);
  image[shape_at] = 4;
  EXPECT_EQ(parse_error(image), "範囲の形が分かりません");

  std::vector<uint8_t> flag2 = serialize_work_file(WorkFile{});
  // The density flag sits 48 bytes into the body, because the name, layers and breaklines of an
  // empty record take only their counts.
  flag2[16 + 32 + 4 + 8 + 4] = 2;
  auto r = parse_work_file_body(flag2);
  ASSERT_TRUE(r.ok());
  EXPECT_FALSE(r->density_result);

  struct Grid {
    double cell;
    uint32_t ncols, nrows;
    std::string error;
  };
  // The limit is on the number of cells: 2000 by 2000 is exactly 4,000,000 and reads, while 2001
  // by 2000 is 4,002,000 and does not. The cell size must be above zero, and NaN is refused with
  // it.
  const Grid grids[] = {{1, 2000, 2000, "ok"},
                        {1, 2001, 2000, "点密度の格子が大きすぎます"},
                        {0, 1, 1, "点密度の格子が正しくありません"},
                        {NAN, 1, 1, "点密度の格子が正しくありません"}};
  for (const Grid& g : grids) {
    WorkFile d;
    d.density_result = DensityResult{};
    d.density_result->grid.cell = g.cell;
    d.density_result->grid.ncols = g.ncols;
    d.density_result->grid.nrows = g.nrows;
    d.density_result->grid.counts.resize(uint64_t{g.ncols} * g.nrows);
    d.density_result->grid.mean_z.resize(uint64_t{g.ncols} * g.nrows);
    EXPECT_EQ(parse_error(serialize_work_file(d)), g.error) << g.ncols;
  }
  // A side beyond 32 bits (with the other side 0) cannot be kept in the grid record.
  std::vector<uint8_t> wide = serialize_work_file(w);
  const uint64_t huge = uint64_t{1} << 33;
  // The first side is 24 bytes into the grid. The cell count stays 0 when the other side is 0, so
  // a limit on the product alone would let this value through.
  std::memcpy(&wide[16 + 32 + 4 + 8 + 4 + 1 + 24], &huge, 8);
  EXPECT_EQ(parse_error(wide), "点密度の格子が大きすぎます");
}

TEST(TpkSections, FlagsAndOptionalTail) {
  // A presence flag of 2 means absent at sections 7 and 9.
  std::vector<uint8_t> body = body_of(serialize_work_file(WorkFile{}));
  // The source flag follows 53 bytes of earlier sections. The state flag comes after that byte and
  // the 4-byte import count, at offset 58.
  const size_t source_flag = 53, state_flag = 53 + 1 + 4;
  body[source_flag] = 2;
  body[state_flag] = 2;
  auto r = parse_work_file_body(v3_image(body));
  ASSERT_TRUE(r.ok());
  EXPECT_FALSE(r->cloud_source);
  EXPECT_FALSE(r->cloud_state);

  // Ending right after zone, and an axis order of 7.
  std::vector<uint8_t> short_body = body_before_routes();
  // Removes the axis order byte, which leaves the zone as the last byte. The values that follow
  // then take their defaults of 0.
  short_body.pop_back();
  r = parse_work_file_body(v3_image(short_body));
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(r->axis_order, 0);
  EXPECT_EQ(r->thinning_step, 0u);
  short_body.push_back(7);
  // An axis order above the largest known value is lowered to 2 and not refused.
  EXPECT_EQ(parse_work_file_body(v3_image(short_body))->axis_order, 2);

  // Trailing bytes after the step that are not EXT1 are ignored.
  std::vector<uint8_t> trailing = body_of(serialize_work_file(WorkFile{}));
  // The first three tails are shorter than a tag, and the last is long enough but carries a
  // different one.
  for (std::string tail :
       {std::string("\x01"), std::string("ab"), std::string("EXT"), std::string("EXT2more")}) {
    std::vector<uint8_t> b = trailing;
    b.insert(b.end(), tail.begin(), tail.end());
    EXPECT_EQ(parse_error(v3_image(b)), "ok") << tail;
  }
}

TEST(TpkSections, ImportAndStateRecords) {
  WorkFile w = rich_work_file();
  w.import_records[0].colours.reset();  // positions without colours
  // Positions and colours are cleared together, so the record that must round trip has no appended
  // points at all.
  w.cloud_state->appended_positions.clear();
  w.cloud_state->appended_colours.reset();
  auto r = parse_work_file_body(serialize_work_file(w));
  ASSERT_TRUE(r.ok()) << r.err().text;
  EXPECT_EQ(r->import_records, w.import_records);
  EXPECT_EQ(r->cloud_state, w.cloud_state);

  w.cloud_state->point_count = 11;
  EXPECT_EQ(parse_error(serialize_work_file(w)),
            "点群の記録が正しくありません（壊れている可能性があります）");
  w = rich_work_file();
  w.cloud_state->bounds_max.z = INFINITY;
  EXPECT_EQ(parse_error(serialize_work_file(w)),
            "点群の記録が正しくありません（壊れている可能性があります）");

  struct Name {
    std::string name;
    bool ok;
  };
  // An empty embedded name is accepted in a record, although check_embedded_name refuses it, so
  // the reader treats empty as a case of its own. The other names follow the catalog's rules.
  const Name names[] = {
      {"", true}, {"a.las", true}, {"CON.las", false}, {"a|b.las", false}, {"../x.las", false}};
  for (const Name& n : names) {
    w = rich_work_file();
    w.cloud_source->embedded_name = n.name;
    EXPECT_EQ(parse_error(serialize_work_file(w)), n.ok ? "ok" : kEmbeddedNameText) << n.name;
    // The record is built afresh so that a bad name left in the cloud source cannot cause the
    // error expected from the import record.
    w = rich_work_file();
    w.import_records[1].embedded_name = n.name;
    EXPECT_EQ(parse_error(serialize_work_file(w)), n.ok ? "ok" : kEmbeddedNameText) << n.name;
  }
}

// Colours follow their points without a count of their own: a body that ends inside them
// is cut short, whatever the point count promised.
TEST(TpkSections, BodyEndingInsideColoursIsTruncated) {
  const std::vector<Vec3d> positions(1000, Vec3d{1, 2, 3});
  const std::vector<Rgba> colours(1000, Rgba{1, 2, 3, 4});
  struct Case {
    const char* what;
    void (*with)(WorkFile&, const std::vector<Vec3d>&, const std::vector<Rgba>&);
  };
  const Case cases[] = {
      {"import colours",
       [](WorkFile& w, const std::vector<Vec3d>& p, const std::vector<Rgba>& c) {
         w.import_records.resize(1);
         w.import_records[0].positions = p;
         w.import_records[0].colours = c;
       }},
      {"appended colours",
       [](WorkFile& w, const std::vector<Vec3d>& p, const std::vector<Rgba>& c) {
         w.cloud_state.emplace();
         w.cloud_state->appended_positions.assign(p.size(), Vec3f{1, 2, 3});
         w.cloud_state->appended_colours = c;
       }},
  };
  for (const Case& c : cases) {
    WorkFile with;
    c.with(with, positions, colours);
    WorkFile without = with;
    if (!without.import_records.empty()) without.import_records[0].colours.reset();
    if (without.cloud_state) without.cloud_state->appended_colours.reset();
    const std::vector<uint8_t> a = body_of(serialize_work_file(with));
    const std::vector<uint8_t> b = body_of(serialize_work_file(without));
    // Both bodies are equal up to the byte that says whether colours follow, so the first
    // difference locates that flag without counting offsets. The comparison stops there, before
    // the shorter body can run out.
    const size_t flag = static_cast<size_t>(std::mismatch(a.begin(), a.end(), b.begin()).first - a.begin());
    ASSERT_EQ(a[flag], 1) << c.what;
    // Keeps the flag and 2000 bytes after it. The 1000 colours need more than that, so the body
    // ends inside them. v3_image then states the shortened length, which keeps the header check
    // from firing first.
    const std::vector<uint8_t> cut(a.begin(), a.begin() + static_cast<std::ptrdiff_t>(flag + 1 + 2000));
    EXPECT_EQ(parse_error(v3_image(cut)), kTpkTruncatedText) << c.what;
  }
}

// Route and line sections written by hand, for counts the writer would cut.
void add_route(std::vector<uint8_t>& b, uint32_t waypoints, uint32_t path) {
  put<uint32_t>(b, 0);                    // name
  b.insert(b.end(), {1, 2, 3, 2, 0, 1});  // colour, visible (2 = yes), heights, survey
  put<double>(b, 0);
  // An optional value keeps its place when its flag is 0: the doubles after the flag are still in
  // the file and must be written, or the rest of the route would shift. The same holds for the two
  // optional values of each waypoint.
  b.push_back(0), put<double>(b, 0), put<double>(b, 0), put<double>(b, 0);
  b.push_back(0), put<double>(b, 0);
  put<uint32_t>(b, waypoints);
  for (uint32_t i = 0; i < waypoints; ++i) {
    put<uint32_t>(b, 0), put<uint32_t>(b, 0);
    for (int k = 0; k < 3; ++k) put<double>(b, 1);
    b.push_back(0), put<double>(b, 0), b.push_back(0), put<double>(b, 0);
  }
  put<uint32_t>(b, path);
  for (uint32_t i = 0; i < path; ++i)
    for (int k = 0; k < 3; ++k) put<double>(b, 2);
}

std::string routes_error(const std::vector<std::pair<uint32_t, uint32_t>>& routes,
                         uint32_t stated_count = 0) {
  std::vector<uint8_t> b = body_before_routes();
  // A stated count of 0 means the real number of routes. Another value lets a test claim more
  // routes than it writes. The line section is left out, which is allowed because the body may end
  // after the routes.
  put<uint32_t>(b, stated_count ? stated_count : static_cast<uint32_t>(routes.size()));
  for (auto [w, p] : routes) add_route(b, w, p);
  return parse_error(v3_image(b));
}

TEST(TpkSections, FlightRouteBudget) {
  // Waypoints and path points draw on one budget of 100,000, which is shared by the routes as
  // well. So 60,000 + 40,000 reads whether it lies in one route or two, and one more point is
  // refused.
  EXPECT_EQ(routes_error({{60'000, 40'000}}), "ok");
  EXPECT_EQ(routes_error({{60'000, 40'001}}), "飛行ルートの点が多すぎます");
  EXPECT_EQ(routes_error({{60'000, 0}, {0, 40'000}}), "ok");
  EXPECT_EQ(routes_error({{60'000, 0}, {40'001, 0}}), "飛行ルートの点が多すぎます");
  EXPECT_EQ(routes_error(std::vector<std::pair<uint32_t, uint32_t>>(64)), "ok");
  // No route data follows the count, so this message shows that the limit of 64 is checked before
  // the first route is read.
  EXPECT_EQ(routes_error({}, 65), "飛行ルートの数が多すぎます");

  std::vector<uint8_t> b = body_before_routes();
  put<uint32_t>(b, 1);
  add_route(b, 0, 0);
  auto r = parse_work_file_body(v3_image(b));
  ASSERT_TRUE(r.ok());
  // Unlike the presence flags, where 2 means absent, this byte counts as set for a value other
  // than 1 too.
  EXPECT_TRUE(r->flight_routes[0].visible);  // a yes/no byte of 2 is yes

  // The writer cuts to the shared budget: waypoints first, then the path.
  WorkFile w;
  w.flight_routes.resize(70);
  // The first route's waypoints leave 1 of the 100,000 points, so its path of 5 is cut to 1 and
  // the second route's path to nothing. Of the 70 routes, 64 are kept.
  w.flight_routes[0].waypoints.resize(99'999);
  w.flight_routes[0].path.resize(5);
  w.flight_routes[1].path.resize(5);
  auto cut = parse_work_file_body(serialize_work_file(w));
  ASSERT_TRUE(cut.ok()) << cut.err().text;
  EXPECT_EQ(cut->flight_routes.size(), 64u);
  EXPECT_EQ(cut->flight_routes[0].path.size(), 1u);
  EXPECT_EQ(cut->flight_routes[1].path.size(), 0u);
}

TEST(TpkSections, MeasurementLines) {
  struct Case {
    uint8_t kind;
    size_t points;
    double value;
    bool ok;
  };
  // Only kinds 1 to 3 are known. In these cases kind 1 reads with 3 points but not 4, kind 2 needs
  // at least 2, and kind 3 is refused with 2. Coordinates may be as large as 1e12, while 1e13 and
  // NaN are refused.
  const Case cases[] = {{1, 3, 1, true},    {1, 4, 1, false},    {2, 2, 1, true},   {2, 1, 1, false},
                        {3, 3, 1, true},    {3, 2, 1, false},    {0, 3, 1, false},  {4, 3, 1, false},
                        {2, 2, 1e12, true}, {2, 2, 1e13, false}, {2, 2, NAN, false}};
  for (const Case& c : cases) {
    WorkFile w;
    w.measurement_lines = {{c.kind, std::vector<Vec3d>(c.points, Vec3d{0, c.value, 0})}};
    EXPECT_EQ(parse_error(serialize_work_file(w)),
              c.ok ? "ok" : "計測の中身が正しくありません（壊れている可能性があります）")
        << int(c.kind) << " " << c.points << " " << c.value;
  }
  auto lines_error = [](uint32_t count, uint32_t points_each) {
    std::vector<uint8_t> b = body_before_routes();
    put<uint32_t>(b, 0);  // routes
    put<uint32_t>(b, count);
    for (uint32_t i = 0; i < count; ++i) {
      // Kind 2 is used because it takes long lines, so only the count limits can refuse these
      // bodies.
      b.push_back(2);
      put<uint32_t>(b, points_each);
      for (uint32_t k = 0; k < points_each * 3; ++k) put<double>(b, 1);
    }
    return parse_error(v3_image(b));
  };
  // 1000 lines of 100 points reach both limits at once, 1000 lines and 100,000 points. The cases
  // after it pass one limit at a time or fill the points with just two lines.
  EXPECT_EQ(lines_error(1000, 100), "ok");
  EXPECT_EQ(lines_error(1001, 2), "計測の数が多すぎます");
  EXPECT_EQ(lines_error(2, 50'000), "ok");
  EXPECT_EQ(lines_error(1, 100'001), "計測の点が多すぎます");
}

TEST(TpkText, LossyUtf8) {
  auto decode = [](std::string s) { return utf8_lossy(s); };
  EXPECT_EQ(decode("地面 ok"), "地面 ok");
  // The literal is split because b is a hex digit and would otherwise be read as part of the \xFF
  // escape.
  EXPECT_EQ(decode("a\xFF"
                   "b"),
            "a\xEF\xBF\xBD"
            "b");
  EXPECT_EQ(decode("\xE5\x9C"), "\xEF\xBF\xBD");  // cut character: one replacement
  // A surrogate is invalid from its second byte on, so each of the three bytes is replaced on its
  // own. The cut character above is a valid beginning and so gives just one replacement.
  EXPECT_EQ(decode("\xED\xA0\x80"), "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD");  // surrogate
  EXPECT_EQ(decode("\xC0\xAF"), "\xEF\xBF\xBD\xEF\xBF\xBD");                  // overlong
  EXPECT_TRUE(utf8_valid("地面 ok"));
  for (const char* bad : {"a\xFF", "\xE5\x9C", "\xED\xA0\x80", "\xC0\xAF"})
    EXPECT_FALSE(utf8_valid(bad)) << bad;
  size_t i = 0;
  const std::string mixed =
      "地\xFF"
      "a";
  // utf8_next moves i past what it has read: 3 bytes for the character, 1 for the bad byte and 1
  // for the letter, so i ends at 5, the size of the string.
  EXPECT_EQ(utf8_next(mixed, i), U'地');
  EXPECT_EQ(utf8_next(mixed, i), U'\uFFFD');
  EXPECT_EQ(utf8_next(mixed, i), U'a');
  EXPECT_EQ(i, mixed.size());
  // The string is 5 bytes long. A limit of 4 falls inside the last character, so the whole
  // character goes, while a limit of 5 keeps it.
  EXPECT_EQ(cut_at_char_boundary("ab地", 4), "ab");
  EXPECT_EQ(cut_at_char_boundary("ab地", 5), "ab地");
}

}  // namespace
}  // namespace zelphar
