/*
 * Tests the LAS layer from single records up to whole files. Sample files are read through Reader
 * and compared with a manifest of sums, histograms and hashes; other tests encode and decode
 * points in each format, or write files and read them back. Damaged input is made by changing
 * bytes at fixed header offsets in a good file, and the tests then look for a message or for the
 * part that can still be read. Files they write go into a new temporary folder that each test
 * removes at its end.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <optional>

#include "las/reader.h"
#include "las/writer.h"
#include "manifest_scan.h"
#include "os/private_folder.h"

namespace las {
namespace {

namespace fs = std::filesystem;

const std::string kLasDir = std::string(ZELPHAR_TESTDATA_DIR) + "/las";

fs::path fresh_dir() {
  return fs::path(
      zos::create_unique_private_folder(fs::temp_directory_path().string(), "las_layer_").value_or(""));
}

// Binary mode matters: text mode would alter line-end bytes on some platforms and shift the header
// offsets used below.
std::vector<uint8_t> read_bytes(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// Opening for output empties an existing file, so the same name can be reused for a shorter one.
void write_bytes(const fs::path& p, const std::vector<uint8_t>& b) {
  std::ofstream out(p, std::ios::binary);
  out.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
}

// Every record through the layer's raw reads agrees with the independent reader:
// count, raw coordinate sums, class histogram and the SHA-256 of the records.
TEST(LasLayer, AgreesWithTheReferenceReaderOnEveryFile) {
  const auto manifest = las_test::read_manifest(kLasDir + "/las-manifest.json");
  // Keeps a shortened manifest from passing with fewer files tested.
  ASSERT_EQ(manifest.size(), 129u);
  const auto& reasons = las_test::refusal_reasons();
  size_t refused = 0;
  for (const auto& m : manifest) {
    SCOPED_TRACE(m.file);
    std::string error;
    auto r = Reader::open(kLasDir + "/" + m.file, false, error);
    // A file the manifest marks as bad must fail with the exact message listed for it, not just
    // fail.
    if (m.error) {
      EXPECT_FALSE(r) << "opens a file the reference rejects: " << *m.error;
      ASSERT_TRUE(reasons.count(m.file)) << error;
      EXPECT_EQ(error, reasons.at(m.file));
      ++refused;
      continue;
    }
    ASSERT_TRUE(r) << error;
    const Header& h = r->header();
    EXPECT_EQ(std::to_string(h.version_major) + "." + std::to_string(h.version_minor), m.version);
    EXPECT_EQ(h.point_format, m.point_format);
    EXPECT_EQ(h.compressed, m.compressed);
    EXPECT_EQ(h.record_length, m.record_length);
    EXPECT_EQ(h.point_count, m.point_count);

    las_test::Sha256 sha;
    std::array<int64_t, 3> sums{};
    std::map<int, uint64_t> classes;
    uint64_t total = 0, n = 0;
    std::vector<uint8_t> buf;
    // An odd chunk size crosses every boundary the reader has.
    while (r->read(777, buf, n, error) && n > 0) {
      sha.update(buf.data(), buf.size());
      for (uint64_t i = 0; i < n; ++i) {
        const uint8_t* rec = buf.data() + i * h.record_length;
        // Sums of the raw 32-bit integers are kept in 64 bits, so they are exact and free of
        // rounding from scale and offset.
        for (int a = 0; a < 3; ++a) sums[a] += read_i32(rec + 4 * a);
        ++classes[record_class(rec, is_extended_format(h.point_format))];
      }
      total += n;
    }
    // The loop ends both at the end of the data and on a failure; only the message tells them
    // apart.
    EXPECT_TRUE(error.empty()) << error;
    // Compared separately from point_count, since a file may hold fewer whole records than its
    // header states.
    EXPECT_EQ(total, m.decoded);
    EXPECT_EQ(sums, m.sum_raw);
    EXPECT_EQ(classes, m.classes);
    EXPECT_EQ(sha.hex(), m.sha256) << m.file;
  }
  // Each refusal was found in the list above, so equal numbers mean that no listed file opened or
  // went missing.
  EXPECT_EQ(refused, reasons.size());
}

// The file comparison rests on this hash helper, so it is tested by itself: once with no input,
// and once with 1,000 letters, which fill 15 blocks of 64 bytes and leave 40 bytes over.
TEST(LasLayer, Sha256OfKnownTexts) {
  las_test::Sha256 empty;
  EXPECT_EQ(empty.hex(), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  las_test::Sha256 abc;
  const std::string long_text(1000, 'a');
  abc.update(reinterpret_cast<const uint8_t*>(long_text.data()), long_text.size());
  EXPECT_EQ(abc.hex(), "41edece42d63e8d9bf515a9ba6932e1c20cbc9f5a5d134645adb5db1b9737ea3");
}

TEST(LasLayer, RecordLayoutsOfAllFormats) {
  struct Case {
    uint8_t format;
    uint16_t base;
    int gps, rgb, nir, wave;
  };
  // Offsets where each field begins, with -1 for a field the format lacks. In format 3, time takes
  // 8 bytes from 20 and colour 6 bytes from 28, giving the base length 34. Format 5 adds a 29-byte
  // wave packet at 34 and ends at 63.
  const Case cases[] = {{0, 20, -1, -1, -1, -1}, {1, 28, 20, -1, -1, -1}, {2, 26, -1, 20, -1, -1},
                        {3, 34, 20, 28, -1, -1}, {4, 57, 20, -1, -1, 28}, {5, 63, 20, 28, -1, 34},
                        {6, 30, 22, -1, -1, -1}, {7, 36, 22, 30, -1, -1}, {8, 38, 22, 30, 36, -1},
                        {9, 59, 22, -1, -1, 30}, {10, 67, 22, 30, 36, 38}};
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.format));
    RecordLayout l;
    std::string error;
    // The five bytes beyond the base length are extra bytes, which must begin exactly at the base.
    ASSERT_TRUE(make_layout(c.format, c.base + 5, l, error)) << error;
    EXPECT_EQ(base_record_length(c.format), c.base);
    EXPECT_EQ(l.gps_time, c.gps);
    EXPECT_EQ(l.rgb, c.rgb);
    EXPECT_EQ(l.nir, c.nir);
    EXPECT_EQ(l.wave_packet, c.wave);
    EXPECT_EQ(l.extra_bytes, c.base);
    // One byte less than the base length cannot hold the format's own fields.
    EXPECT_FALSE(make_layout(c.format, c.base - 1, l, error));
    EXPECT_NE(error.find("足りません"), std::string::npos);
  }
  RecordLayout l;
  std::string error;
  // Format 10 is the last one, so 11 must be refused even with a generous length.
  EXPECT_FALSE(make_layout(11, 100, l, error));
  EXPECT_NE(error.find("点形式11"), std::string::npos);
}

// Every field a format holds survives encoding and decoding; fields it lacks come back
// as zero; extra bytes are zero.
TEST(LasLayer, PointsRoundTripThroughEveryFormat) {
  Point p;
  p.x = 1234.56;
  p.y = -789.01;
  p.z = 42.5;
  // Above 32,767, so reading it as a signed 16-bit value would show.
  p.intensity = 40000;
  p.return_number = 3;
  p.number_of_returns = 4;
  // The classic formats keep the class in five bits, so a class up to 31 suits every format in the
  // loop.
  p.classification = 17;
  p.synthetic = true;
  p.withheld = true;
  p.scan_direction = true;
  p.scan_angle = -12;
  p.user_data = 9;
  p.point_source_id = 777;
  p.has_gps_time = true;
  p.gps_time = 123456.789;
  p.has_colour = true;
  // The three colours differ in which bytes are set: both, only the high one, only the low one.
  // Swapped bytes or channels would therefore be noticed.
  p.red = 65535;
  p.green = 256;
  p.blue = 1;
  p.has_nir = true;
  p.nir = 4321;
  Scaling s;
  s.scale[0] = s.scale[1] = s.scale[2] = 0.01;
  // With scale 0.01, x is stored as (1234.56 - 1000) / 0.01 = 23456.
  s.offset[0] = 1000;
  for (uint8_t f = 0; f <= kMaxPointFormat; ++f) {
    SCOPED_TRACE(int(f));
    RecordLayout l;
    std::string error;
    ASSERT_TRUE(make_layout(f, base_record_length(f) + 3, l, error));
    // Filled with a value other than zero, so that bytes encode_point() fails to write are seen.
    std::vector<uint8_t> rec(l.record_length, 0xAB);
    ASSERT_TRUE(encode_point(p, l, s, rec.data(), error)) << error;
    for (int i = l.extra_bytes; i < l.record_length; ++i) EXPECT_EQ(rec[i], 0);
    Point q;
    decode_point(rec.data(), l, s, q);
    EXPECT_NEAR(q.x, p.x, 1e-9);
    EXPECT_NEAR(q.y, p.y, 1e-9);
    EXPECT_DOUBLE_EQ(q.z, p.z);
    EXPECT_EQ(q.intensity, p.intensity);
    EXPECT_EQ(q.return_number, 3);
    EXPECT_EQ(q.number_of_returns, 4);
    EXPECT_EQ(q.classification, 17);
    // record_class() reads the class straight from the record, so it is checked against the same
    // bytes as decode_point().
    EXPECT_EQ(record_class(rec.data(), is_extended_format(f)), 17);
    EXPECT_TRUE(q.synthetic);
    EXPECT_TRUE(q.withheld);
    EXPECT_FALSE(q.key_point);
    EXPECT_TRUE(q.scan_direction);
    // Extended formats count in steps of 0.006 degrees: -12 / 0.006 = -2000.
    EXPECT_EQ(q.scan_angle, is_extended_format(f) ? -2000 : -12);  // -12 degrees
    EXPECT_EQ(q.point_source_id, 777);
    EXPECT_EQ(q.has_gps_time, format_has_gps_time(f));
    EXPECT_EQ(q.gps_time, format_has_gps_time(f) ? p.gps_time : 0.0);
    EXPECT_EQ(q.has_colour, format_has_colour(f));
    EXPECT_EQ(q.red, format_has_colour(f) ? 65535 : 0);
    EXPECT_EQ(q.green, format_has_colour(f) ? 256 : 0);
    EXPECT_EQ(q.nir, format_has_nir(f) ? 4321 : 0);
  }
}

TEST(LasLayer, EncodingRefusesWhatTheFormatCannotHold) {
  RecordLayout classic, extended;
  std::string error;
  ASSERT_TRUE(make_layout(1, 28, classic, error));
  ASSERT_TRUE(make_layout(6, 30, extended, error));
  Scaling s;
  // 30 bytes hold a record of either layout, 28 for the classic one and 30 for the extended one.
  std::vector<uint8_t> rec(30);
  Point p;
  // 40 needs six bits. The classic layout has five for the class, while the extended one has a
  // whole byte.
  p.classification = 40;
  EXPECT_FALSE(encode_point(p, classic, s, rec.data(), error));
  EXPECT_EQ(error, "点形式0〜5では分類に0〜31を指定してください");
  ASSERT_TRUE(encode_point(p, extended, s, rec.data(), error));
  EXPECT_EQ(record_class(rec.data(), true), 40);

  p.classification = 2;
  // Unlike the class, return numbers too large for a classic format are not refused: 7 of 9 is
  // stored as 5 of 5.
  p.return_number = 7;
  p.number_of_returns = 9;
  ASSERT_TRUE(encode_point(p, classic, s, rec.data(), error));
  Point q;
  decode_point(rec.data(), classic, s, q);
  EXPECT_EQ(q.return_number, 5);
  EXPECT_EQ(q.number_of_returns, 5);

  // 3e7 at scale 0.01 would be 3,000,000,000, beyond a 32-bit integer. NaN needs its own case
  // because it compares false with any limit. The class is valid again by now, so the coordinate
  // alone causes the refusal.
  for (double bad : {3e7, -3e7, double(NAN), double(INFINITY)}) {
    p.x = bad;  // 0.01 scale: ±21,474,836 is the reach
    EXPECT_FALSE(encode_point(p, classic, s, rec.data(), error));
  }
}

// A point decoded from one layout family and written in the other keeps its scan angle:
// the classic formats store whole degrees, the extended ones units of 0.006 degrees.
TEST(LasLayer, ScanAngleCrossesLayoutFamilies) {
  struct Case {
    uint8_t from, to;
    int16_t stored, expected;
  };
  // From classic to extended, 90 / 0.006 = 15000; back again, 2500 * 0.006 = 15. The value 32767
  // is about 196.6 degrees, more than a signed byte holds, so 127 is expected. Within one family
  // the stored number stays as it is.
  const Case cases[] = {
      {1, 6, -12, -2000}, {0, 8, 90, 15000}, {6, 1, 2500, 15},   {7, 3, -15000, -90},
      {6, 0, 32767, 127}, {1, 3, -12, -12},  {6, 8, 2500, 2500},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.from) + "->" + std::to_string(c.to));
    RecordLayout from, to;
    std::string error;
    ASSERT_TRUE(make_layout(c.from, base_record_length(c.from), from, error));
    ASSERT_TRUE(make_layout(c.to, base_record_length(c.to), to, error));
    std::vector<uint8_t> a(from.record_length, 0), b(to.record_length, 0);
    // The angle is placed in the raw record: two bytes at 18 in the extended layout, one signed
    // byte at 16 in the classic one.
    if (is_extended_format(c.from)) {
      std::memcpy(a.data() + 18, &c.stored, 2);
    } else {
      a[16] = static_cast<uint8_t>(static_cast<int8_t>(c.stored));
    }
    Scaling s;
    Point p;
    decode_point(a.data(), from, s, p);
    ASSERT_TRUE(encode_point(p, to, s, b.data(), error)) << error;
    int16_t got;
    if (is_extended_format(c.to)) {
      std::memcpy(&got, b.data() + 18, 2);
    } else {
      // The cast to a signed type is needed, or -90 would come back as 166.
      got = static_cast<int8_t>(b[16]);
    }
    EXPECT_EQ(got, c.expected);
  }
}

TEST(LasLayer, ClassPatchKeepsTheFlagBits) {
  uint8_t rec[30] = {};
  // 0xE5 is 111 00101 in bits: three flags, then class 5. Class 31 gives 111 11111, and class 2
  // then gives 111 00010, which shows that old class bits are cleared and not merely added to.
  rec[15] = 0xE5;  // withheld, key point, synthetic, class 5
  set_record_class(rec, false, 31);
  EXPECT_EQ(rec[15], 0xFF);
  set_record_class(rec, false, 2);
  EXPECT_EQ(rec[15], 0xE2);
  // In the extended layout the class has byte 16 to itself, so byte 15 must stay untouched.
  rec[15] = 0x0F;
  set_record_class(rec, true, 200);
  EXPECT_EQ(rec[16], 200);
  EXPECT_EQ(rec[15], 0x0F);
}

// A header with offsets near the test coordinates and one projection record, for checking that
// such records pass through the writer.
Header sample_header(uint8_t format, uint8_t minor) {
  Header h = default_header(format, minor);
  h.scaling.scale[0] = h.scaling.scale[1] = h.scaling.scale[2] = 0.001;
  h.scaling.offset[0] = 500000;
  h.scaling.offset[1] = -100000;
  Vlr v;
  v.user_id = "LASF_Projection";
  v.record_id = kWktRecordId;
  v.description = "wkt";
  const std::string wkt = "PROJCS[\"x\",AUTHORITY[\"EPSG\",\"6677\"]]";
  v.data.assign(wkt.begin(), wkt.end());
  // Set by hand because it is a field of its own beside data; assigning data does not update it.
  v.data_length = v.data.size();
  h.vlrs.push_back(v);
  return h;
}

// Counts, returns, bounds, VLRs and EVLRs written are what a reader finds.
TEST(LasLayer, WriterMaintainsHeaderAndReadsBack) {
  const fs::path dir = fresh_dir();
  for (uint8_t minor : {0, 2, 3, 4}) {
    for (uint8_t format : {0, 3, 6, 8}) {
      // Formats 6 and up need version 1.4. That leaves ten combinations: two formats for each of
      // three older versions, and four for 1.4.
      if (minor < 4 && format >= 6) continue;
      SCOPED_TRACE(std::to_string(minor) + "/" + std::to_string(format));
      Header h = sample_header(format, minor);
      // Two extra bytes per record, so a reader or writer that assumed the base length would
      // drift.
      h.record_length = base_record_length(format) + 2;
      if (minor == 4) {
        Vlr e;
        e.user_id = "test";
        e.record_id = 7;
        e.data = {1, 2, 3};
        // The writer stores this field as the record's length, so it must match the three bytes of
        // data.
        e.data_length = 3;
        h.evlrs.push_back(e);
      }
      const std::string path =
          (dir / ("w" + std::to_string(minor) + std::to_string(format) + ".las")).string();
      std::string error;
      auto w = Writer::create(path, h, false, error);
      ASSERT_TRUE(w) << error;
      Point p;
      for (int i = 0; i < 10; ++i) {
        p.x = 500000 + i;
        // y falls as i grows, so its minimum comes from the last point, while those of x and z
        // come from the first.
        p.y = -100000 - 2 * i;
        p.z = i * 0.5;
        // Ten points cycle through returns 1, 2, 3, which gives the 4, 3 and 3 expected below.
        p.return_number = static_cast<uint8_t>(1 + i % 3);
        p.number_of_returns = 3;
        p.classification = static_cast<uint8_t>(i);
        ASSERT_TRUE(w->write_point(p, error)) << error;
      }
      ASSERT_TRUE(w->close(error)) << error;

      auto r = Reader::open(path, false, error);
      ASSERT_TRUE(r) << error;
      const Header& g = r->header();
      EXPECT_EQ(g.version_minor, minor);
      EXPECT_EQ(g.point_format, format);
      EXPECT_EQ(g.point_count, 10u);
      EXPECT_EQ(g.points_by_return[0], 4u);
      EXPECT_EQ(g.points_by_return[1], 3u);
      EXPECT_EQ(g.points_by_return[2], 3u);
      EXPECT_DOUBLE_EQ(g.min[0], 500000);
      EXPECT_DOUBLE_EQ(g.max[0], 500009);
      EXPECT_DOUBLE_EQ(g.min[1], -100018);
      EXPECT_DOUBLE_EQ(g.max[2], 4.5);
      // Without compression the writer adds no record of its own, so only the projection record
      // may appear.
      ASSERT_EQ(g.vlrs.size(), 1u);
      EXPECT_EQ(g.vlrs[0].data, h.vlrs[0].data);
      EXPECT_EQ(g.evlrs.size(), minor == 4 ? 1u : 0u);
      if (minor == 4) {
        EXPECT_EQ(g.evlrs[0].data, (std::vector<uint8_t>{1, 2, 3}));
      }
      std::vector<uint8_t> buf;
      uint64_t n = 0;
      // Asks for more than the file holds; the answer stops at 10.
      ASSERT_TRUE(r->read(100, buf, n, error));
      ASSERT_EQ(n, 10u);
      EXPECT_EQ(record_class(buf.data() + 9 * g.record_length, format >= 6), 9);
      // Positioned reads give the same records; none past the stated count or the file.
      std::vector<uint8_t> part(4 * g.record_length);
      ASSERT_TRUE(r->read_records_at(3, 4, part.data(), error)) << error;
      EXPECT_TRUE(std::equal(part.begin(), part.end(), buf.begin() + 3 * g.record_length));
      // Records 8 to 10 would end one past the ten that exist.
      EXPECT_FALSE(r->read_records_at(8, 3, part.data(), error));
      if (minor < 4) {  // the point data ends the file: cut into the last record
        const std::string cut = path + ".cut.las";
        const auto whole = read_bytes(path);
        // Five bytes are less than the shortest record here, 22 bytes, so nine records stay whole
        // and the tenth is cut.
        write_bytes(cut, std::vector<uint8_t>(whole.begin(), whole.end() - 5));
        auto rc = Reader::open(cut, false, error);
        ASSERT_TRUE(rc) << error;
        EXPECT_TRUE(rc->read_records_at(0, 9, buf.data(), error)) << error;
        error.clear();
        // The header still states ten points, so this passes the count check and has to fail on
        // the short read itself.
        EXPECT_FALSE(rc->read_records_at(9, 1, part.data(), error));
        EXPECT_FALSE(error.empty());
      }
      // The legacy count of 1.4 is zero for the extended formats only.
      const auto bytes = read_bytes(path);
      uint32_t legacy;
      // The 32-bit point count lies at byte 107 of the header.
      std::memcpy(&legacy, bytes.data() + 107, 4);
      EXPECT_EQ(legacy, format >= 6 ? 0u : 10u);
    }
  }
  fs::remove_all(dir);
}

TEST(LasLayer, SixtyFourBitCountsAndCompressionBits) {
  Header h = default_header(6, 4);
  // More than 4,294,967,295, so it fits only the 64-bit count of version 1.4.
  h.point_count = 5'000'000'000ull;
  auto bytes = serialize_header(h);
  Header g;
  std::string error;
  ASSERT_TRUE(parse_header(bytes, g, error)) << error;
  EXPECT_EQ(g.point_count, 5'000'000'000ull);
  uint32_t legacy;
  std::memcpy(&legacy, bytes.data() + 107, 4);
  EXPECT_EQ(legacy, 0u);

  // A 1.4 writer that fills only the legacy count.
  h = default_header(3, 4);
  h.point_count = 1234;
  bytes = serialize_header(h);
  // Clears the 64-bit count at byte 247, so the parser has to fall back on the one at byte 107.
  std::memset(bytes.data() + 247, 0, 8);
  ASSERT_TRUE(parse_header(bytes, g, error));
  EXPECT_EQ(g.point_count, 1234u);

  // Either of the top two bits of the format byte marks compression, and both must be removed from
  // the number: 0x83, 0xC3 and 0x43 all mean format 3.
  for (uint8_t bits : {0x80, 0xC0, 0x40}) {
    bytes[104] = static_cast<uint8_t>(3 | bits);
    ASSERT_TRUE(parse_header(bytes, g, error));
    EXPECT_TRUE(g.compressed);
    EXPECT_EQ(g.point_format, 3);
  }
}

// A damaged header is refused with a message; nothing is allocated from its numbers.
TEST(LasLayer, DamagedHeadersAreRefused) {
  const auto good = read_bytes(kLasDir + "/laspy/simple.las");
  const fs::path dir = fresh_dir();
  struct Case {
    const char* name;
    void (*damage)(std::vector<uint8_t>&);
    const char* expect;  // part of the message; null: opens
  };
  // Each case changes one thing in a good file: its length, or a field at a fixed offset, such as
  // the version at 24, header size at 94, point data offset at 96, record count at 100, format at
  // 104 and record length at 105. The huge count still opens, because reading those records stops
  // at the point data.
  const Case cases[] = {
      {"short", [](std::vector<uint8_t>& b) { b.resize(100); }, "途中で切れています"},
      {"signature", [](std::vector<uint8_t>& b) { b[0] = 'X'; }, "LASF"},
      {"version", [](std::vector<uint8_t>& b) { b[24] = 2; }, "版2.2"},
      {"header size", [](std::vector<uint8_t>& b) { b[94] = 100, b[95] = 0; }, "ヘッダーの大きさ"},
      {"format", [](std::vector<uint8_t>& b) { b[104] = 12; }, "点形式12"},
      {"record length", [](std::vector<uint8_t>& b) { b[105] = 10, b[106] = 0; }, "足りません"},
      {"offset inside header", [](std::vector<uint8_t>& b) { std::memset(b.data() + 96, 0, 4); },
       "ヘッダーの中"},
      {"huge VLR count", [](std::vector<uint8_t>& b) { std::memset(b.data() + 100, 0xFF, 4); }, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new copy each time, so damage does not add up over the cases.
    auto b = good;
    c.damage(b);
    const fs::path p = dir / "d.las";
    write_bytes(p, b);
    std::string error;
    Header h;
    // read_header() does not reach the layout check in Reader::open(), so the format and record
    // length messages must come from parsing the header.
    const bool ok = read_header(p.string(), h, error);
    if (c.expect) {
      EXPECT_FALSE(ok);
      EXPECT_NE(error.find(c.expect), std::string::npos) << error;
    } else {
      EXPECT_TRUE(ok) << error;
    }
  }
  // A huge point count reads only what the file holds.
  auto b = good;
  std::memset(b.data() + 107, 0xFF, 4);
  write_bytes(dir / "n.las", b);
  std::string error;
  auto r = Reader::open((dir / "n.las").string(), false, error);
  ASSERT_TRUE(r);
  std::vector<uint8_t> buf;
  uint64_t n = 0;
  ASSERT_TRUE(r->read(1'000'000, buf, n, error));
  // The header now claims 4,294,967,295 points, but only 1065 whole records follow it. The next
  // read then reports the end, not an error.
  EXPECT_EQ(n, 1065u);
  ASSERT_TRUE(r->read(1'000'000, buf, n, error));
  EXPECT_EQ(n, 0u);
  r.reset();  // Windows removes no folder with an open file inside
  fs::remove_all(dir);
}

// A 1.4 file whose EVLR claims more bytes than the file has keeps its points.
TEST(LasLayer, DamagedEvlrIsDropped) {
  auto b = read_bytes(kLasDir + "/laspy/1_4_w_evlr.las");
  uint64_t start;
  // Byte 235 holds the position of the first extended record, and its 8-byte length lies 20 bytes
  // into that record.
  std::memcpy(&start, b.data() + 235, 8);
  ASSERT_GT(start, 0u);
  const uint64_t huge = 1ull << 60;
  std::memcpy(b.data() + start + 20, &huge, 8);
  const fs::path dir = fresh_dir();
  write_bytes(dir / "e.las", b);
  Header h;
  std::string error;
  ASSERT_TRUE(read_header((dir / "e.las").string(), h, error)) << error;
  // read_evlrs() gives up at a length beyond the file's end without failing the open, so the
  // header and its point count remain usable.
  EXPECT_TRUE(h.evlrs.empty());
  EXPECT_EQ(h.point_count, 1000u);
  fs::remove_all(dir);
}

// Until the codec is there, LAZ gives a message, never a crash; the writer likewise.
TEST(LasLayer, CompressedFilesGoThroughTheCodecInterface) {
  std::string error;
  auto r = Reader::open(kLasDir + "/laspy/simple.laz", true, error);
  if (!r) {
    EXPECT_FALSE(error.empty());
  } else {
    EXPECT_TRUE(r->header().compressed);
    EXPECT_EQ(r->header().point_format, 3);
  }
  const fs::path dir = fresh_dir();
  auto w = Writer::create((dir / "x.laz").string(), sample_header(3, 2), true, error);
  // Both outcomes are accepted, but a refusal must come with a message.
  if (w) {
    EXPECT_TRUE(w->header().compressed);
    bool has_vlr = false;
    for (const Vlr& v : w->header().vlrs)
      has_vlr |= v.user_id == kLazVlrUserId && v.record_id == kLazVlrRecordId;
    EXPECT_TRUE(has_vlr);
    // No point was written, so this also covers finishing a compressed file with no chunks.
    EXPECT_TRUE(w->close(error)) << error;
  } else {
    EXPECT_FALSE(error.empty());
  }
  fs::remove_all(dir);
}

// Every record the reader gives, or none after an error.
std::optional<std::vector<uint8_t>> all_records(const std::string& path, bool parallel,
                                                FileWindow window = {}) {
  std::string error;
  auto r = Reader::open(path, parallel, error, window);
  if (!r) return std::nullopt;
  std::vector<uint8_t> all, piece;
  uint64_t n = 0;
  do {
    if (!r->read(1000, piece, n, error)) return std::nullopt;
    // The last read gives an empty piece, so adding it before the loop test does no harm.
    all.insert(all.end(), piece.begin(), piece.end());
  } while (n > 0);
  // Fewer records than stated counts as failure here, since a cut file may simply end early
  // without an error.
  if (r->records_read() != r->header().point_count) return std::nullopt;
  return all;
}

TEST(LasLayer, AFileHeldInsideAnotherReadsAsItselfAndNotPastItsEnd) {
  const fs::path dir = fresh_dir();
  for (const char* name : {"simple.las", "simple.laz", "1_4_w_evlr.laz"}) {
    SCOPED_TRACE(name);
    const std::string path = kLasDir + "/laspy/" + name;
    const std::vector<uint8_t> bytes = read_bytes(path);
    // What lies around it looks like LAS data too, so a read that strays finds no clean end.
    std::vector<uint8_t> outer(bytes.begin(), bytes.begin() + 333);
    // 333 bytes of the file's own beginning come first, so positions counted from the outer file
    // would land in the wrong place.
    const uint64_t offset = outer.size();
    outer.insert(outer.end(), bytes.begin(), bytes.end());
    // A second copy follows directly, so reading past the window would find plausible data instead
    // of an end of file.
    outer.insert(outer.end(), bytes.begin(), bytes.end());
    const fs::path held = dir / "held.bin";
    write_bytes(held, outer);
    for (const bool parallel : {true, false}) {
      const auto own = all_records(path, parallel);
      ASSERT_TRUE(own);
      // Same records through the window as from the plain file, with parallel decoding on and off.
      EXPECT_EQ(all_records(held.string(), parallel, {offset, bytes.size()}), own) << parallel;
      Header h;
      std::string error;
      ASSERT_TRUE(read_header(held.string(), h, error, {offset, bytes.size()})) << error;
      // The size must be that of the window, as the limits for records and points are worked out
      // from it.
      EXPECT_EQ(h.file_size, bytes.size());
      // Cut short inside the other file, it is damaged, not whole.
      const auto cut = all_records(held.string(), parallel, {offset, bytes.size() / 2});
      // Either no result or different records will do; what must not happen is that the missing
      // half is filled from the outer file.
      EXPECT_NE(cut, own) << parallel;
    }
  }
  fs::remove_all(dir);
}

}  // namespace
}  // namespace las
