/*
 * Checks that loading LAS and LAZ files gives the right points, colours, class counts, thinning
 * and plane zones, and that damaged or oversized input ends in the expected error. Apart from the
 * sample files, inputs are made here: a small description of a file goes through one shared
 * function into the LAS writer, and a test may then patch the written bytes at fixed header
 * offsets to damage them. Coordinates and classes are computed from the point index, so a loaded
 * point shows which source point it came from. Tests that write files do so in a temporary
 * directory of their own.
 */
#include "zelphar/las_io.h"

#include <gtest/gtest.h>
#include <tbb/global_control.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "../../../platform/las/tests/manifest_scan.h"
#include "las/writer.h"
#include "support/files.h"
#include "support/special_files.h"
#include "support/temp_dir.h"

namespace zelphar {
namespace {

namespace fs = std::filesystem;

const std::string kLasDir = std::string(ZELPHAR_TESTDATA_DIR) + "/las";

// Both coordinate system records share this user id; the record id alone tells WKT from GeoTIFF
// keys. data_length is set to match the payload, so the two must be changed together.
las::Vlr vlr(uint16_t id, const std::vector<uint8_t>& data) {
  las::Vlr v;
  v.user_id = "LASF_Projection";
  v.record_id = id;
  v.data = data;
  v.data_length = data.size();
  return v;
}

// The text goes in as it is, without a terminating zero byte.
las::Vlr wkt_vlr(const std::string& text) {
  return vlr(las::kWktRecordId, {text.begin(), text.end()});
}

// The words are copied in the machine's byte order. LAS stores them little-endian, so this relies
// on a little-endian host.
las::Vlr geokey_vlr(const std::vector<uint16_t>& words) {
  std::vector<uint8_t> b(words.size() * 2);
  std::memcpy(b.data(), words.data(), b.size());
  return vlr(las::kGeoKeyRecordId, b);
}

struct Fixture {
  uint8_t format = 0;
  uint8_t minor = 2;
  std::vector<las::Vlr> vlrs;
  std::vector<las::Vlr> evlrs;
  std::string software = "test";
  bool compressed = false;
};

// A small LAS file; point i has x = i, y = 2i, z = 0.5i and class i % 32.
void write_fixture(const fs::path& path, const Fixture& f, size_t n,
                   const std::function<void(size_t, las::Point&)>& edit = nullptr) {
  las::Header h = las::default_header(f.format, f.minor);
  h.generating_software = f.software;
  h.vlrs = f.vlrs;
  h.evlrs = f.evlrs;
  std::string error;
  auto w = las::Writer::create(path.string(), h, f.compressed, error);
  // A failed ASSERT returns from this helper only. The calling test records the failure but runs
  // on, so later errors about an unreadable file can be a consequence of this one.
  ASSERT_TRUE(w) << error;
  for (size_t i = 0; i < n; ++i) {
    las::Point p;
    p.x = static_cast<double>(i);
    p.y = 2.0 * static_cast<double>(i);
    p.z = 0.5 * static_cast<double>(i);
    // Formats 0 to 5 have five bits for the class, hence the remainder by 32.
    p.classification = static_cast<uint8_t>(i % 32);
    // The edit runs after the defaults are set, so it may change single fields or replace the
    // whole point.
    if (edit) edit(i, p);
    ASSERT_TRUE(w->write_point(p, error)) << error;
  }
  ASSERT_TRUE(w->close(error)) << error;
}

// The loader agrees with the independent reader on every file it can read; the
// truncated files and the ones the reader refuses get a message.
TEST(LasIo, LoadAgreesWithTheReferenceReader) {
  const auto manifest = las_test::read_manifest(kLasDir + "/las-manifest.json");
  // Pins the number of samples, so that a shortened or wrongly parsed manifest cannot let the loop
  // below pass by checking too little.
  ASSERT_EQ(manifest.size(), 129u);
  const auto& reasons = las_test::refusal_reasons();
  size_t refused = 0;
  for (const auto& m : manifest) {
    SCOPED_TRACE(m.file);
    auto r = load_las(kLasDir + "/" + m.file, 1, load_limits(), no_progress());
    // A file the reference rejects must also have an entry in the table of reasons, which holds
    // the exact message expected from the loader.
    if (m.error) {
      ASSERT_FALSE(r.ok()) << "loads a file the reference rejects: " << *m.error;
      ASSERT_TRUE(reasons.count(m.file)) << load_error_text(r.err());
      EXPECT_EQ(r.err().kind, LoadError::Kind::BadContent);
      EXPECT_EQ(r.err().text, reasons.at(m.file));
      ++refused;
      continue;
    }
    // Only uncompressed files end here. A truncated compressed file without a reference error goes
    // on to the full comparison below.
    if (m.truncated && !m.compressed) {
      ASSERT_FALSE(r.ok());
      EXPECT_EQ(load_error_text(r.err()), "ファイルの中身が正しくありません: ファイルが途中で切れています");
      continue;
    }
    ASSERT_TRUE(r.ok()) << load_error_text(r.err());
    const PointCloud& c = *r;
    EXPECT_EQ(c.size(), m.point_count);
    EXPECT_EQ(c.source_point_count, m.point_count);
    EXPECT_EQ(c.point_format, m.point_format);
    // The manifest lists only classes that occur, so the zero counts are left out before
    // comparing.
    std::map<int, uint64_t> hist;
    for (int k = 0; k < 256; ++k)
      if (c.class_histogram[k]) hist[k] = c.class_histogram[k];
    EXPECT_EQ(hist, m.classes);
    EXPECT_EQ(c.has_colour, las::format_has_colour(c.point_format));
    EXPECT_EQ(c.colours.size(), c.has_colour ? c.size() : 0u);
    for (const Vec3f& p : c.positions) ASSERT_TRUE(is_finite(p));
  }
  // Each refused file was found in the table, so equal counts mean that no entry in the table is
  // left without a refused file.
  EXPECT_EQ(refused, reasons.size());
}

TEST(LasIo, ThinningKeepsEveryKthPointAcrossChunks) {
  const test::TempDir tmp("las_io");
  const fs::path& dir = tmp.path();
  const fs::path small = dir / "small.las";
  write_fixture(small, {}, 10);
  struct Case {
    uint64_t step;
    std::vector<uint8_t> kept_classes;
  };
  // Points whose index is a multiple of the step are kept, starting with point 0. A step beyond
  // the point count therefore still keeps one point: 1000 on ten points gives {0}.
  const Case cases[] = {{1, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}}, {3, {0, 3, 6, 9}}, {10, {0}}, {1000, {0}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.step);
    auto r = load_las(small, c.step, load_limits(), no_progress());
    ASSERT_TRUE(r.ok()) << load_error_text(r.err());
    EXPECT_EQ(r->classes, c.kept_classes);
    EXPECT_EQ(r->source_point_count, 10u);
    for (size_t i = 0; i < r->size(); ++i) {
      // With only ten points the class equals the source index, so it also gives the x the point
      // must have.
      const double idx = r->classes[i];
      EXPECT_DOUBLE_EQ(to_world(r->origin, r->positions[i]).x, idx);
    }
  }
  // Step 0 has no meaning as a divisor and is refused with a message instead of being taken as 1.
  auto zero = load_las(small, 0, load_limits(), no_progress());
  ASSERT_FALSE(zero.ok());
  EXPECT_EQ(zero.err().text, "間引く数が正しくありません");

  // More than one chunk: the running index does not restart with the second chunk.
  const fs::path big = dir / "big.las";
  // The size is chosen so that a restarted index would show. The last multiple of 7 in the first
  // million is 999,999 and the next is 1,000,006, just past the end, so the second chunk's six
  // points must add nothing: (1,000,006 + 6) / 7 = 142,858 points. An index starting again at 0
  // would keep point 1,000,000 as well.
  const size_t n = 1'000'006;
  write_fixture(big, {}, n);
  std::vector<uint64_t> seen;
  // Progress counts source points read, not points kept, and comes once after each chunk of a
  // million. Returning true lets the load go on.
  ProgressSink sink = [&](uint64_t done, uint64_t total) {
    EXPECT_EQ(total, n);
    seen.push_back(done);
    return true;
  };
  auto r = load_las(big, 7, load_limits(), sink);
  ASSERT_TRUE(r.ok()) << load_error_text(r.err());
  EXPECT_EQ(seen, (std::vector<uint64_t>{1'000'000, n}));
  ASSERT_EQ(r->size(), (n + 6) / 7);
  for (size_t i = 0; i < r->size(); ++i) {
    ASSERT_EQ(r->classes[i], (7 * i) % 32);
    // Positions are single-precision offsets from the origin. Near 1,000,000 neighbouring floats
    // lie 0.0625 apart, so the comparison needs a tolerance.
    ASSERT_NEAR(to_world(r->origin, r->positions[i]).x, 7.0 * i, 0.07);
  }
  // The histogram describes the cloud as loaded: it adds up to the kept points, not to the points
  // in the file.
  uint64_t hist_total = 0;
  for (uint64_t h : r->class_histogram) hist_total += h;
  EXPECT_EQ(hist_total, r->size());
}

// Blocks of an uncompressed file are read and converted side by side: the cloud must not
// depend on how many threads did it, across chunks, with thinning and either colour depth.
TEST(LasIo, OneThreadAndManyLoadTheSameCloud) {
  const test::TempDir tmp("las_io");
  // Enough for two full chunks of a million and a short third one. At step 7 the last kept point
  // is 2,100,000, so the odd point at n - 1 = 2,100,002 is dropped there and must still decide the
  // colour depth.
  const size_t n = 2'100'003;
  struct Case {
    const char* name;
    size_t odd_one;     // the point whose blue is `odd_blue`
    uint16_t odd_blue;  // above 255: sixteen-bit colour
  };
  // A 16-bit value first or last: blocks after the first one seen keep no low bytes.
  for (const Case& c :
       {Case{"eight.las", n - 1, 7}, Case{"sixteen.las", n - 1, 300}, Case{"sixteen_first.las", 0, 300}}) {
    const fs::path path = tmp.path() / c.name;
    Fixture f;
    f.format = 3;
    write_fixture(path, f, n, [&](size_t i, las::Point& p) {
      p.has_colour = true;
      p.red = static_cast<uint16_t>(i % 251);
      p.green = static_cast<uint16_t>(i % 7);
      p.blue = i == c.odd_one ? c.odd_blue : 3;
      // Multiplying and keeping the top five of 32 bits scatters the classes over 0 to 31: point 1
      // gets 19 and point 2 gets 7. Blocks put in the wrong order would then show in the class
      // comparison.
      p.classification = static_cast<uint8_t>(static_cast<uint32_t>(i * 2654435761u) >> 27);
    });
    for (uint64_t step : {uint64_t{1}, uint64_t{7}}) {
      SCOPED_TRACE(std::string(c.name) + " step " + std::to_string(step));
      // Only a starting value, needed because the result is assigned inside the inner scope and
      // used after it.
      LoadResult<PointCloud> one = LoadError::cancelled();
      {
        // The limit holds while this object lives. The braces end it before the second load, which
        // then runs with the normal number of threads.
        tbb::global_control limit(tbb::global_control::max_allowed_parallelism, 1);
        one = load_las(path, step, load_limits(), no_progress());
      }
      auto many = load_las(path, step, load_limits(), no_progress());
      ASSERT_TRUE(one.ok() && many.ok());
      ASSERT_EQ(one->size(), (n + step - 1) / step);
      EXPECT_TRUE(one->positions == many->positions);
      EXPECT_EQ(one->classes, many->classes);
      EXPECT_EQ(one->colours, many->colours);
      EXPECT_EQ(one->class_histogram, many->class_histogram);
      // Counts the classes again from the points themselves, since two equal histograms could both
      // be wrong.
      EXPECT_EQ(one->class_histogram, count_classes(one->classes));
      const size_t k = one->size() - 1;  // the last kept point, of the last block
      EXPECT_NEAR(to_world(one->origin, one->positions[k]).x, static_cast<double>(k * step), 0.01);
      // Red stays below 251, so its high byte is 0 once the file counts as sixteen-bit. In the
      // eight-bit file the value comes through unchanged: point 2,100,000 gives 134.
      EXPECT_EQ(static_cast<size_t>(one->colours[k][0]), c.odd_blue > 255 ? 0u : (k * step) % 251);
    }
  }
}

TEST(LasIo, ColourDepthIsDecidedByTheWholeFile) {
  const test::TempDir tmp("las_io");
  const fs::path& dir = tmp.path();
  auto colour = [](uint16_t wide_at) {
    // wide_at must be captured by value, because the returned function outlives the call that made
    // it.
    return [wide_at](size_t i, las::Point& p) {
      p.has_colour = true;
      p.red = static_cast<uint16_t>(i * 10);
      p.green = 200;
      // 256 is the smallest value that does not fit in eight bits. Its high byte is 1, which makes
      // it visible in the sixteen-bit result.
      p.blue = static_cast<uint16_t>(i == wide_at ? 256 : 7);
    };
  };
  Fixture f;
  f.format = 3;
  // Index 999 is never reached with ten points, so this file has no wide value.
  write_fixture(dir / "eight.las", f, 10, colour(999));
  write_fixture(dir / "sixteen.las", f, 10, colour(5));
  write_fixture(dir / "sixteen_unkept.las", f, 10, colour(1));  // point 1 is not kept at step 2

  auto eight = load_las(dir / "eight.las", 1, load_limits(), no_progress());
  ASSERT_TRUE(eight.ok());
  ASSERT_TRUE(eight->has_colour);
  EXPECT_EQ(eight->colours[9], (Rgba{90, 200, 7, 255}));
  // One channel above 255 anywhere, kept or not, makes every colour the high byte.
  auto sixteen = load_las(dir / "sixteen_unkept.las", 2, load_limits(), no_progress());
  ASSERT_TRUE(sixteen.ok());
  ASSERT_EQ(sixteen->size(), 5u);
  EXPECT_EQ(sixteen->colours[4], (Rgba{0, 0, 0, 255}));  // point 8: red 80, green 200, blue 7
  auto wide = load_las(dir / "sixteen.las", 1, load_limits(), no_progress());
  ASSERT_TRUE(wide.ok());
  // Red 50 and green 200 have a high byte of 0, and blue 256 has 1.
  EXPECT_EQ(wide->colours[5], (Rgba{0, 0, 1, 255}));
  // Point format 1 has no colour fields. The colour array must then stay empty rather than hold a
  // default for each point.
  f.format = 1;
  write_fixture(dir / "grey.las", f, 3);
  auto grey = load_las(dir / "grey.las", 1, load_limits(), no_progress());
  ASSERT_TRUE(grey.ok());
  EXPECT_FALSE(grey->has_colour);
  EXPECT_TRUE(grey->colours.empty());
}

TEST(LasIo, BudgetCancelAndNonFiniteCoordinates) {
  const test::TempDir tmp("las_io");
  const fs::path& dir = tmp.path();
  write_fixture(dir / "a.las", {}, 100);
  // The second limit is a memory budget at 20 bytes per kept point: 1000 / 20 = 50 points, too few
  // for 100. The error carries both numbers.
  auto over = load_las(dir / "a.las", 1, LoadLimits{1, 20 * 50}, no_progress());
  ASSERT_FALSE(over.ok());
  EXPECT_EQ(over.err().kind, LoadError::Kind::TooManyPoints);
  EXPECT_EQ(over.err().points, 100u);
  EXPECT_EQ(over.err().limit, 50u);
  // The point limit is the open command's business; step 2 fits the budget.
  EXPECT_TRUE(load_las(dir / "a.las", 2, LoadLimits{1, 20 * 50}, no_progress()).ok());

  int calls = 0;
  auto cancelled = load_las(dir / "a.las", 1, load_limits(), [&](uint64_t, uint64_t) {
    ++calls;
    return false;
  });
  ASSERT_FALSE(cancelled.ok());
  EXPECT_EQ(cancelled.err().kind, LoadError::Kind::Cancelled);
  // One refusal is enough: the loader must not call the sink again after it returned false.
  EXPECT_EQ(calls, 1);

  // Raw 1000 at a scale of 1e300 is far beyond a 32-bit float.
  auto b = test::read_bytes(dir / "a.las");
  const double huge = 1e300;
  // Offset 131 is the x scale and 179 the start of the six bounds in a LAS header. The scale is
  // finite and bounds of zero are in order, so the header passes and the failure comes from
  // converting the points.
  std::memcpy(b.data() + 131, &huge, 8);
  std::memset(b.data() + 179, 0, 48);  // bounds 0..0
  test::write_file(dir / "inf.las", b);
  auto inf = load_las(dir / "inf.las", 1, load_limits(), no_progress());
  ASSERT_FALSE(inf.ok());
  EXPECT_EQ(inf.err().text, "点の座標が有限値ではありません");
}

// Writes in the machine's byte order and without a range check: the caller must make sure that at
// + 8 lies within the buffer.
void put_f64(std::vector<uint8_t>& b, size_t at, double v) {
  std::memcpy(b.data() + at, &v, 8);
}
void put_u32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  std::memcpy(b.data() + at, &v, 4);
}

// A damaged header gets its message before anything is reserved or read.
TEST(LasIo, DamagedHeadersGetTheirMessages) {
  const test::TempDir tmp("las_io");
  const fs::path& dir = tmp.path();
  Fixture f14;
  // Version 1.4 is needed for the 64-bit point count at offset 247, which two of the cases
  // overwrite.
  f14.format = 6;
  f14.minor = 4;
  write_fixture(dir / "good.las", f14, 5);
  const auto good = test::read_bytes(dir / "good.las");
  struct Case {
    const char* name;
    std::function<void(std::vector<uint8_t>&)> damage;
    LoadError::Kind kind;
    const char* text;
  };
  // The offsets are fixed by the LAS header: 96 is the start of the points, 139 and 147 the y and
  // z scale, 187 the smallest x, 203 the smallest y, 211 the largest z. The two count cases differ
  // on purpose: 0xFFFFFFFF records of 30 bytes still fit in 64 bits and are merely more than the
  // file holds, while eight 0xFF bytes make the product overflow and need their own message.
  const Case cases[] = {
      {"zero scale", [](auto& b) { put_f64(b, 139, 0.0); }, LoadError::Kind::BadContent,
       "scaleが0または有限値ではありません"},
      {"NaN scale", [](auto& b) { put_f64(b, 147, NAN); }, LoadError::Kind::BadContent,
       "scaleが0または有限値ではありません"},
      {"NaN bound", [](auto& b) { put_f64(b, 187, NAN); }, LoadError::Kind::BadContent,
       "範囲の最小値・最大値が不正です"},
      {"infinite bound", [](auto& b) { put_f64(b, 211, INFINITY); }, LoadError::Kind::BadContent,
       "範囲の最小値・最大値が不正です"},
      {"min above max", [](auto& b) { put_f64(b, 203, 1e9); }, LoadError::Kind::BadContent,
       "範囲の最小値・最大値が不正です"},
      {"huge count", [](auto& b) { put_u32(b, 247, 0xFFFFFFFF); }, LoadError::Kind::BadContent,
       "ファイルが途中で切れています"},
      {"overflowing count", [](auto& b) { std::memset(b.data() + 247, 0xFF, 8); },
       LoadError::Kind::BadContent, "点データの長さが大きすぎます"},
      {"offset past the end", [](auto& b) { put_u32(b, 96, 0x7FFFFFFF); }, LoadError::Kind::BadContent,
       "ファイルが途中で切れています"},
      {"cut short", [](auto& b) { b.pop_back(); }, LoadError::Kind::BadContent,
       "ファイルが途中で切れています"},
      {"80 bytes", [](auto& b) { b.resize(80); }, LoadError::Kind::BadContent,
       "ファイルが途中で切れています"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case damages a fresh copy, so that one fault is tested at a time.
    auto b = good;
    c.damage(b);
    test::write_file(dir / "bad.las", b);
    auto info = read_las_info(dir / "bad.las");
    ASSERT_FALSE(info.ok());
    EXPECT_EQ(info.err().kind, c.kind);
    EXPECT_EQ(info.err().text, c.text);
    // The full load must give the same message as the header query, so a user sees one text
    // whichever runs first.
    auto load = load_las(dir / "bad.las", 1, load_limits(), no_progress());
    ASSERT_FALSE(load.ok());
    EXPECT_EQ(load.err().text, c.text);
  }
  // A path that cannot be read as a file, be it missing, a folder or a pipe, is ReadFailed;
  // BadContent is kept for files that were read and found wrong.
  auto missing = read_las_info(dir / "missing.las");
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.err().kind, LoadError::Kind::ReadFailed);
  EXPECT_EQ(read_las_info(dir).err().kind, LoadError::Kind::ReadFailed);
  // A FIFO under the chosen name is refused at once, never waited on.
  const zos::Fifo fifo = test::make_fifo(dir, "pipe.las");
  const fs::path pipe = test::path_of(fifo);
  EXPECT_EQ(read_las_info(pipe).err().kind, LoadError::Kind::ReadFailed);
  EXPECT_EQ(load_las(pipe, 1, load_limits(), no_progress()).err().kind, LoadError::Kind::ReadFailed);
  EXPECT_FALSE(is_trend_point_las(pipe));
}

// Two billion points claimed in a small file: damage, not a cloud too large to load.
TEST(LasIo, ACountTheFileCannotHoldIsDamage) {
  const test::TempDir tmp("las_io");
  const fs::path& dir = tmp.path();
  for (bool compressed : {false, true}) {
    SCOPED_TRACE(compressed ? "LAZ" : "LAS");
    Fixture f;
    f.compressed = compressed;
    write_fixture(dir / "a.las", f, 3000);
    auto b = test::read_bytes(dir / "a.las");
    ASSERT_LT(b.size(), 108'000u);
    // Offset 107 is the 32-bit point count of a version 1.2 header. At 20 bytes a point the LAS
    // file would need 40 GB but has about 60 kB.
    put_u32(b, 107, 2'000'000'000);
    test::write_file(dir / "bad.las", b);
    auto info = read_las_info(dir / "bad.las");
    ASSERT_FALSE(info.ok());
    EXPECT_EQ(info.err().text, "ファイルが途中で切れています");
    auto load = load_las(dir / "bad.las", 1, load_limits(), no_progress());
    ASSERT_FALSE(load.ok());
    EXPECT_EQ(load_error_text(load.err()), "ファイルの中身が正しくありません: ファイルが途中で切れています");
    // Without the damage check the claimed count would simply give a thinning step, 2,000,000,000
    // / 200,000,000 = 10, and the user would be offered a thinned load of a broken file.
    EXPECT_EQ(auto_thinning_step(dir / "bad.las", load_limits()).err().kind, LoadError::Kind::BadContent);
  }
  // A LAZ holding what its count claims still opens, however few bytes its points take.
  Fixture f;
  f.compressed = true;
  // Identical points compress to almost nothing, so a check that expects a minimum number of bytes
  // per point would wrongly refuse this file.
  write_fixture(dir / "same.laz", f, 200'000, [](size_t, las::Point& p) { p = las::Point{}; });
  auto same = read_las_info(dir / "same.laz");
  ASSERT_TRUE(same.ok()) << load_error_text(same.err());
  EXPECT_EQ(same->point_count, 200'000u);
}

// Scrambled bytes inside a LAZ's chunk, its chunk table whole at the end: damage. Only a
// file that really ends early is cut short.
TEST(LasIo, CorruptLazIsDamagedNotCutShort) {
  const test::TempDir tmp("las_io");
  const auto good = test::read_bytes(kLasDir + "/laspy/simple.laz");
  uint32_t data = 0;
  std::memcpy(&data, good.data() + 96, 4);
  for (int tenth : {2, 5, 8}) {
    SCOPED_TRACE(tenth);
    auto b = good;
    uint32_t x = 777u + static_cast<uint32_t>(tenth);
    // A LAZ point block begins with eight bytes that give the position of the chunk table. They
    // are skipped, and the damage starts at 2, 5 or 8 tenths of what follows.
    const size_t at = data + 8 + (b.size() - data - 8) * static_cast<size_t>(tenth) / 10;
    for (size_t i = at; i < at + 48; ++i) {
      // A xorshift sequence with a fixed seed gives the same bytes on each run, so a failure can
      // be repeated.
      x ^= x << 13, x ^= x >> 17, x ^= x << 5;
      b[i] = static_cast<uint8_t>(x);
    }
    test::write_file(tmp.path() / "bad.laz", b);
    auto r = load_las(tmp.path() / "bad.laz", 1, load_limits(), no_progress());
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.err().text, "LAZの点データが壊れています");
  }
  auto cut = good;
  // Half of the point data goes, and with it the chunk table at the end. That must give the
  // message for a cut file, not the one for damage.
  cut.resize(data + (cut.size() - data) / 2);
  test::write_file(tmp.path() / "cut.laz", cut);
  auto r = load_las(tmp.path() / "cut.laz", 1, load_limits(), no_progress());
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.err().text, "LAZの点データが途中で切れています");
}

TEST(LasIo, InfoSummaryAndTheExactFileSize) {
  const test::TempDir tmp("las_io");
  const fs::path& dir = tmp.path();
  Fixture f;
  f.format = 1;
  f.vlrs = {vlr(1, std::vector<uint8_t>(94, 0))};  // 227 + 54 + 94 = 375 bytes before the points
  write_fixture(dir / "a.las", f, 1000);
  auto info = read_las_info(dir / "a.las");
  ASSERT_TRUE(info.ok()) << load_error_text(info.err());
  EXPECT_EQ(info->point_count, 1000u);
  // 375 bytes before the points and 1000 records of 28 bytes make 28,375.
  EXPECT_EQ(info->file_size, 28375u);
  EXPECT_EQ(info->point_record_length, 28);
  EXPECT_EQ(info->point_format, 1);
  EXPECT_FALSE(info->has_colour);
  EXPECT_FALSE(info->compressed);
  // The last point, 999, has the largest value on each axis: x = 999, y = 2 · 999, z = 0.5 · 999.
  EXPECT_EQ(info->bounds_max, (Vec3d{999, 1998, 499.5}));
  auto b = test::read_bytes(dir / "a.las");
  // A single missing byte must already be noticed by the header query, before any load.
  b.pop_back();
  test::write_file(dir / "b.las", b);
  EXPECT_EQ(read_las_info(dir / "b.las").err().text, "ファイルが途中で切れています");

  auto laz = read_las_info(kLasDir + "/laspy/simple.laz");
  ASSERT_TRUE(laz.ok());
  EXPECT_TRUE(laz->compressed);
  EXPECT_EQ(laz->point_format, 3);
  EXPECT_TRUE(laz->has_colour);
}

TEST(LasIo, ThinningStepRule) {
  const LoadLimits l = load_limits();
  struct Case {
    uint64_t n;
    LoadLimits limits;
    uint64_t step;
  };
  // The step is the point count divided by the allowed count, rounded up: the standard limits
  // allow 200,000,000 points, so one more gives 2. A budget of 100 bytes allows 5 points, hence
  // step 2 for 10, and a budget of 0 gives step 1. The last case makes sure that rounding up does
  // not overflow near the largest 64-bit count.
  const Case cases[] = {
      {250'000'000, l, 2},         {100'000'000, l, 1},
      {214'748'365, l, 2},         {200'000'001, l, 2},
      {1'000'000'000, l, 5},       {10, LoadLimits{0, 0}, 1},
      {10, LoadLimits{0, 100}, 2}, {UINT64_MAX, l, UINT64_MAX / 200'000'000 + 1},
  };
  for (const Case& c : cases) EXPECT_EQ(thinning_step_for(c.n, c.limits), c.step) << c.n;
}

TEST(LasIo, ZoneFromEpsgWktAndGeoKeys) {
  // Three runs of 19 codes map to zones 1 to 19, starting at 6669, 2443 and 30161; so 2451 is 2451
  // - 2443 + 1 = 9. The codes 6668 and 6688 lie just outside the first run.
  EXPECT_EQ(zone_from_epsg(6669), 1);
  EXPECT_EQ(zone_from_epsg(6687), 19);
  EXPECT_EQ(zone_from_epsg(2451), 9);
  EXPECT_EQ(zone_from_epsg(30179), 19);
  EXPECT_EQ(zone_from_epsg(6668), std::nullopt);
  EXPECT_EQ(zone_from_epsg(6688), std::nullopt);

  auto wkt = [](const std::string& s) {
    return zone_from_wkt(std::span(reinterpret_cast<const uint8_t*>(s.data()), s.size()));
  };
  // The last AUTHORITY counts, as the outer system closes after the ones nested in it: 6668 is
  // passed over and 6677 gives 9.
  EXPECT_EQ(
      wkt(R"(PROJCS["JGD2011 / 9",GEOGCS["JGD2011",AUTHORITY["EPSG","6668"]],AUTHORITY["EPSG","6677"]])"), 9);
  // A last code that is no plane zone does not fall back to an earlier one that is.
  EXPECT_EQ(wkt(R"(AUTHORITY["EPSG","6677"],AUTHORITY["EPSG","4326"])"), std::nullopt);
  EXPECT_EQ(wkt(R"(AUTHORITY["EPSG","x"])"), std::nullopt);
  EXPECT_EQ(wkt(R"(AUTHORITY["EPSG","99999999999"])"), std::nullopt);
  // Digits are read up to the first other character, so this counts as 2443.
  EXPECT_EQ(wkt(R"(AUTHORITY["EPSG","2443a"])"), 1);

  // A key directory is four header words, the last being the number of entries, then four words
  // per entry: key, location, count, value. Key 3072 names the projected system, and location 0
  // means that the value stands in the entry itself.
  auto keys = [](const std::vector<uint16_t>& w, bool& stop) {
    std::vector<uint8_t> b(w.size() * 2);
    std::memcpy(b.data(), w.data(), b.size());
    return zone_from_geokeys(b, stop);
  };
  bool stop = false;
  EXPECT_EQ(keys({1, 1, 0, 2, 1024, 0, 1, 1, 3072, 0, 1, 2451}, stop), 9);
  EXPECT_EQ(keys({1, 1, 0, 1, 3072, 0, 1, 4326}, stop), std::nullopt);
  // A well-formed directory with a code that is no plane zone leaves stop unset, so the search may
  // go on to other records.
  EXPECT_FALSE(stop);
  EXPECT_EQ(keys({1, 1, 0, 1, 3072, 34736, 1, 2451}, stop), std::nullopt);  // value held elsewhere
  // Three words are less than the directory's own header.
  EXPECT_EQ(keys({1, 1, 0}, stop), std::nullopt);
  EXPECT_TRUE(stop);
  EXPECT_EQ(keys({1, 1, 0, 2, 1024, 0, 1, 1, 3072, 0}, stop), std::nullopt);  // entry cut short
  EXPECT_TRUE(stop);
}

TEST(LasIo, PlaneZoneWalksVlrsThenEvlrs) {
  const test::TempDir tmp("las_io");
  const fs::path& dir = tmp.path();
  struct Case {
    const char* name;
    Fixture f;
    std::optional<PlaneZone> zone;
  };
  Fixture wkt;
  wkt.vlrs = {wkt_vlr(R"(AUTHORITY["EPSG","6668"]],AUTHORITY["EPSG","6677"]])")};
  Fixture keys;
  keys.vlrs = {geokey_vlr({1, 1, 0, 1, 3072, 0, 1, 2451})};
  Fixture short_keys;  // a 6-byte key directory ends the search
  // The WKT record behind the short directory would give zone 9, so an empty result proves that
  // the search ended before it.
  short_keys.vlrs = {geokey_vlr({1, 1, 0}), wkt_vlr(R"(AUTHORITY["EPSG","6677"])")};
  Fixture other_first;
  // Here the first record is valid but names no plane zone, so the search must go on to the keys:
  // 30161 is zone 1.
  other_first.vlrs = {wkt_vlr(R"(AUTHORITY["EPSG","32654"])"), geokey_vlr({1, 1, 0, 1, 3072, 0, 1, 30161})};
  Fixture in_evlr;
  in_evlr.format = 6;
  in_evlr.minor = 4;
  in_evlr.evlrs = {wkt_vlr(R"(AUTHORITY["EPSG","6680"])")};
  const Case cases[] = {{"wkt", wkt, 9},
                        {"keys", keys, 9},
                        {"short keys", short_keys, std::nullopt},
                        {"other first", other_first, 1},
                        {"evlr", in_evlr, 12},
                        {"none", Fixture{}, std::nullopt}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    write_fixture(dir / "z.las", c.f, 2);
    EXPECT_EQ(las_plane_zone(dir / "z.las"), c.zone);
  }
  // A file that cannot be opened gives no zone, the same answer as a file without one.
  EXPECT_EQ(las_plane_zone(dir / "missing.las"), std::nullopt);
}

TEST(LasIo, TrendPointAxisOrder) {
  const test::TempDir tmp("las_io");
  const fs::path& dir = tmp.path();
  Fixture f;
  f.software = "TREND-POINT 9.0";
  write_fixture(dir / "t.las", f, 1);
  EXPECT_TRUE(is_trend_point_las(dir / "t.las"));
  // One letter short of the name looked for, so a shorter prefix must not match.
  f.software = "TREND-POIN";
  write_fixture(dir / "u.las", f, 1);
  EXPECT_FALSE(is_trend_point_las(dir / "u.las"));
  auto b = test::read_bytes(dir / "t.las");
  // The software name lies in bytes 58 to 89, so its text is still whole in these 80 bytes. The
  // answer must be false all the same, because the header is incomplete.
  b.resize(80);
  test::write_file(dir / "short.las", b);
  EXPECT_FALSE(is_trend_point_las(dir / "short.las"));
  EXPECT_FALSE(is_trend_point_las(dir / "missing.las"));
  EXPECT_FALSE(is_trend_point_las(kLasDir + "/laspy/simple.las"));
}

}  // namespace
}  // namespace zelphar
