/*
 * Writes LAS and LAZ files by two routes, from arrays in memory and by rewriting a source file
 * with new classes, then reads them back to check format, classes, colours, coordinates and raw
 * record bytes. Refused and cancelled saves must return their exact message and leave the folder
 * as it was, which other_files verifies by listing whatever was not expected. The progress
 * callback doubles as a hook into the middle of a save: tests use it to record calls, list the
 * folder, plant a competing file or cancel.
 */
#include "zelphar/save.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>

#include "las/reader.h"
#include "support/files.h"
#include "support/temp_dir.h"
#include "zelphar/las_io.h"

namespace zelphar {
namespace {

namespace fs = std::filesystem;

const std::string kLasDir = std::string(ZELPHAR_TESTDATA_DIR) + "/las";

// Names in the folder other than `keep`: a failed save must leave no temporary file.
std::vector<std::string> other_files(const fs::path& dir, const std::vector<std::string>& keep) {
  // The order is whatever the folder iteration gives, which is enough because callers only compare
  // with an empty list.
  std::vector<std::string> out;
  for (const auto& e : fs::directory_iterator(dir)) {
    const std::string name = e.path().filename().string();
    if (std::find(keep.begin(), keep.end(), name) == keep.end()) out.push_back(name);
  }
  return out;
}

// Copies the bytes because the offset may be unaligned, such as 107. The value is taken in the
// machine's byte order, which fits LAS on little-endian machines. The caller must ensure that four
// bytes exist at the offset.
uint32_t u32_at(const std::vector<uint8_t>& b, size_t at) {
  uint32_t v;
  std::memcpy(&v, b.data() + at, 4);
  return v;
}

// Points are small float offsets from a double origin, and to_world joins the two. The three lists
// run in parallel, one entry per point.
struct MemoryCloud {
  // The fractions are exact in binary, so differences after a round trip come from saving and
  // loading and not from these inputs.
  Vec3d origin{500000.25, -120000.5, 30};
  std::vector<Vec3f> positions;
  std::vector<uint8_t> classes;
  std::vector<Rgba> colours;
};

// Derives position and colour from the index, so a point that is lost or swapped shows up. Point
// 2, for example, lies at offset (3, -2, 0.5) with red 40.
MemoryCloud memory_cloud(std::vector<uint8_t> classes) {
  MemoryCloud m;
  m.classes = std::move(classes);
  for (size_t i = 0; i < m.classes.size(); ++i) {
    m.positions.push_back(
        {static_cast<float>(i) * 1.5f, -static_cast<float>(i), 0.25f * static_cast<float>(i)});
    // Red wraps from index 13 on (260 becomes 4). The clouds built here have at most four points,
    // so their reds all differ.
    m.colours.push_back({static_cast<uint8_t>(i * 20), 128, 255, 255});
  }
  return m;
}

// Classes up to 31 give LAS 1.2 format 0/2; any higher class among the points written
// gives LAS 1.4 format 6/7 so that it survives (the stored value is never cut to 31).
TEST(Save, MemoryRoundTripKeepsEveryClass) {
  const test::TempDir tmp("save");
  const fs::path& dir = tmp.path();
  struct Case {
    std::vector<uint8_t> classes;
    std::vector<uint8_t> mask;  // empty: every point
    bool colour;
    // Expected LAS minor version and point format of the written file.
    uint8_t minor, format;
  };
  // 31 is the last class that fits the old formats, so it sits in the low rows on purpose. The
  // choice looks only at points that pass the mask: {1, 0, 0, 1} keeps 2 and 31 and stays at
  // version 1.2, while {0, 0, 1, 0} keeps 255 and needs 1.4. Colour then selects 2 over 0, or 7
  // over 6.
  const Case cases[] = {{{0, 2, 31, 7}, {}, false, 2, 0},
                        {{0, 2, 31, 7}, {}, true, 2, 2},
                        {{2, 40, 255, 31}, {}, false, 4, 6},
                        {{2, 40, 255, 31}, {}, true, 4, 7},
                        // Exporting the low classes of a cloud that also holds high ones.
                        {{2, 40, 255, 31}, {1, 0, 0, 1}, true, 2, 2},
                        {{2, 40, 255, 31}, {0, 0, 1, 0}, false, 4, 6}};
  int k = 0;
  // Collects the outputs of all cases, so the final listing can tell them from leftovers.
  std::vector<std::string> written;
  for (const Case& c : cases) {
    SCOPED_TRACE(k);
    const MemoryCloud m = memory_cloud(c.classes);
    written.push_back('m' + std::to_string(k++) + ".las");
    const fs::path dest = dir / written.back();
    // A null colour list gives a format without colour, and a null mask writes every point.
    auto r = save_las_from_memory(dest, m.origin, m.positions, m.classes, c.colour ? &m.colours : nullptr,
                                  c.mask.empty() ? nullptr : &c.mask, no_progress());
    ASSERT_TRUE(r.ok()) << r.err().text;
    // Maps positions in the output to positions in the input. With mask {1, 0, 0, 1} it is {0, 3},
    // so the second point read back is compared with input point 3.
    std::vector<size_t> kept;
    for (size_t i = 0; i < c.classes.size(); ++i)
      if (c.mask.empty() || c.mask[i]) kept.push_back(i);
    EXPECT_EQ(*r, kept.size());
    auto info = read_las_info(dest);
    ASSERT_TRUE(info.ok());
    EXPECT_EQ(info->version_minor, c.minor);
    EXPECT_EQ(info->point_format, c.format);
    auto back = load_las(dest, 1, load_limits(), no_progress());
    ASSERT_TRUE(back.ok()) << load_error_text(back.err());
    ASSERT_EQ(back->size(), kept.size());
    EXPECT_EQ(back->has_colour, c.colour);
    for (size_t j = 0; j < kept.size(); ++j) {
      const size_t i = kept[j];
      EXPECT_EQ(back->classes[j], c.classes[i]);
      // The loaded cloud may have another origin, so raw offsets are not comparable and both sides
      // are turned into world coordinates first. LAS stores scaled integers, hence a tolerance
      // instead of equality.
      const Vec3d a = to_world(m.origin, m.positions[i]), b = to_world(back->origin, back->positions[j]);
      EXPECT_NEAR(a.x, b.x, 0.0006);
      EXPECT_NEAR(a.y, b.y, 0.0006);
      EXPECT_NEAR(a.z, b.z, 0.0006);
      if (c.colour) {
        EXPECT_EQ(back->colours[j], m.colours[i]);
      }
    }
  }
  EXPECT_TRUE(other_files(dir, written).empty());
}

TEST(Save, MemoryWriterRefusals) {
  const test::TempDir tmp("save");
  const fs::path& dir = tmp.path();
  const MemoryCloud m = memory_cloud({1, 2, 3});
  std::ofstream(dir / "taken.las") << "mine";
  // The link's target must stay absent: the last check of this test uses it to show that nothing
  // was written through the link.
  if (!test::make_link(dir / "nowhere.las", dir / "link.las")) GTEST_SKIP() << test::kNoLinksText;
  // One mask has the right length but selects nothing, the other is one entry short. They must
  // lead to different messages.
  const std::vector<uint8_t> none(3, 0), short_mask(2, 1);
  const std::vector<uint8_t> short_classes{1, 2};
  struct Case {
    const char* name;
    fs::path dest;
    // A view only; the lists it refers to live until the end of the test.
    std::span<const uint8_t> classes;
    const std::vector<uint8_t>* mask;
    std::string text;
  };
  // Each row breaks one condition. Rows whose destination would be acceptable use a.las, which
  // stays free because none of the saves succeeds.
  const Case cases[] = {
      {"exists", dir / "taken.las", m.classes, nullptr, "保存先は既に存在します"},
      {"dangling link", dir / "link.las", m.classes, nullptr, "保存先は既に存在します"},
      {"class list", dir / "a.las", short_classes, nullptr, "点の情報の長さがそろっていません"},
      {"mask", dir / "a.las", m.classes, &short_mask, "点の情報の長さがそろっていません"},
      {"extension", dir / "a.txt", m.classes, nullptr, "保存先の拡張子は.lasまたは.lazにしてください"},
      {"no extension", dir / "a", m.classes, nullptr, "保存先の拡張子は.lasまたは.lazにしてください"},
      {"nothing", dir / "a.las", m.classes, &none, "書き出す点がありません"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto r = save_las_from_memory(c.dest, m.origin, m.positions, c.classes, nullptr, c.mask, no_progress());
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.err().text, c.text);
  }
  // One listing after the loop covers all rows, since any leftover would still be there.
  EXPECT_EQ(other_files(dir, {"taken.las", "link.las"}), std::vector<std::string>{});
  std::ifstream in(dir / "taken.las");
  std::string text;
  in >> text;
  EXPECT_EQ(text, "mine");
  EXPECT_FALSE(fs::exists(dir / "nowhere.las"));
}

// A source save changes the class bits of each record and nothing else.
TEST(Save, SourceSaveChangesOnlyTheClassBits) {
  const test::TempDir tmp("save");
  const fs::path& dir = tmp.path();
  // The sources cover old and extended point formats and records with extra bytes, which a save
  // must carry over unread.
  for (const char* name : {"laspy/simple.las", "laspy/test1_4.las", "pdal/las/extrabytes.las"}) {
    SCOPED_TRACE(name);
    const fs::path src = kLasDir + "/" + name;
    auto info = read_las_info(src);
    ASSERT_TRUE(info.ok());
    // From format 6 on the class has a byte of its own; before that it shares one with flag bits
    // and is limited to 31.
    const bool extended = info->point_format >= 6;
    std::vector<uint8_t> classes(info->point_count);
    // Extended files get 194 to 200, values that need the whole byte. Older ones get 0 to 30,
    // which fit five bits.
    for (size_t i = 0; i < classes.size(); ++i)
      classes[i] = static_cast<uint8_t>(extended ? 200 - i % 7 : i % 31);
    const fs::path dest = dir / "out.las";
    auto r = save_las_from_source(src, dest, classes, nullptr, {}, no_progress());
    ASSERT_TRUE(r.ok()) << r.err().text;
    EXPECT_EQ(*r, info->point_count);

    std::string error;
    // Compares raw records instead of loaded points, so every byte counts, including fields that
    // have nothing to do with position, class or colour.
    auto a = las::Reader::open(src.string(), false, error);
    auto b = las::Reader::open(dest.string(), false, error);
    ASSERT_TRUE(a && b) << error;
    EXPECT_EQ(b->header().point_format, a->header().point_format);
    EXPECT_EQ(b->header().record_length, a->header().record_length);
    // A source save keeps the original header text and the variable-length records, since it
    // rewrites an existing file instead of creating a new one.
    EXPECT_EQ(b->header().generating_software, a->header().generating_software);
    EXPECT_EQ(b->header().vlrs.size(), a->header().vlrs.size());
    EXPECT_EQ(b->header().evlrs.size(), a->header().evlrs.size());
    for (int k = 0; k < 3; ++k) EXPECT_EQ(b->header().scaling.offset[k], a->header().scaling.offset[k]);
    std::vector<uint8_t> ra, rb;
    uint64_t na = 0, nb = 0;
    // The huge limit asks for all records in one go; na and nb receive how many arrived.
    ASSERT_TRUE(a->read(UINT64_MAX, ra, na, error) && b->read(UINT64_MAX, rb, nb, error));
    ASSERT_EQ(na, nb);
    const size_t rl = a->header().record_length;
    // The class byte is at offset 16 in extended records and 15 in older ones, where the upper
    // three bits are flags. A byte 0x42 given class 5 must become 0x45, keeping its 0x40.
    const size_t class_at = extended ? 16 : 15;
    const uint8_t class_bits = extended ? 0xFF : 0x1F;
    for (size_t i = 0; i < na; ++i) {
      for (size_t j = 0; j < rl; ++j) {
        // Record i starts at i * rl, because records are packed without gaps.
        const uint8_t x = ra[i * rl + j], y = rb[i * rl + j];
        if (j == class_at) {
          // For extended formats no bits lie outside the class mask, so this compares zero with
          // zero and only the next check has effect.
          ASSERT_EQ(x & ~class_bits, y & ~class_bits) << i;
          ASSERT_EQ(y & class_bits, classes[i]) << i;
        } else {
          ASSERT_EQ(x, y) << i << " " << j;
        }
      }
    }
    // The next source uses the same destination, and a save refuses a name that exists.
    fs::remove(dest);
  }
}

TEST(Save, SourceSaveWithMaskAndImportedSets) {
  const test::TempDir tmp("save");
  const fs::path& dir = tmp.path();
  const fs::path src = kLasDir + "/laspy/simple.las";  // 1065 points, format 3
  auto points = std::make_shared<ImportedPoints>();
  points->world = {{637000, 850000, 500}, {637001, 850001, 501}, {637002, 850002, 502}};
  // Colours run parallel to the world positions. Three distinct ones make a mixed-up order
  // visible.
  points->colours = {{255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 255}};
  ImportedSet with_points;
  with_points.point_count = 3;
  with_points.points = points;
  ImportedSet from_file;  // autzen.las: 82 of class 1, 24 of class 2; the import took class 2
  from_file.source_path = kLasDir + "/laspy/autzen.las";
  from_file.class_mask[2] = true;
  from_file.point_count = 24;
  const std::vector<ImportedSet> sets{with_points, from_file};

  // Classes and mask cover the source first and then the sets in order: 0 to 1064 are source
  // points, 1065 to 1067 the points in memory and 1068 to 1091 those from the file.
  const size_t total = 1065 + 3 + 24;
  std::vector<uint8_t> classes(total, 1);
  std::vector<uint8_t> mask(total, 1);
  // Drops the 533 even indexes and keeps the 532 odd ones.
  for (size_t i = 0; i < 1065; i += 2) mask[i] = 0;  // drop every other source point
  classes[1065] = 5;
  classes[1066] = 6;
  // Drops the last in-memory point, so the mask is tested inside an imported set as well.
  mask[1067] = 0;
  for (size_t i = 1068; i < total; ++i) classes[i] = 9;

  const fs::path dest = dir / "merged.las";
  std::vector<std::pair<uint64_t, uint64_t>> calls;
  auto r = save_las_from_source(src, dest, classes, &mask, sets, [&](uint64_t d, uint64_t t) {
    calls.push_back({d, t});
    return true;
  });
  ASSERT_TRUE(r.ok()) << r.err().text;
  EXPECT_EQ(*r, 532u + 2 + 24);
  // One call for the source and one for each set. The first reports a total of 1065 and the last
  // 1092, so the total is not fixed from the start.
  ASSERT_EQ(calls.size(), 3u);
  EXPECT_EQ(calls[0], std::make_pair(uint64_t{1065}, uint64_t{1065}));
  EXPECT_EQ(calls[2], std::make_pair(uint64_t{total}, uint64_t{total}));

  auto back = load_las(dest, 1, load_limits(), no_progress());
  ASSERT_TRUE(back.ok()) << load_error_text(back.err());
  ASSERT_EQ(back->size(), 558u);
  // 532 source points come first, so output 532 and 533 are inputs 1065 and 1066. Input 1067 is
  // masked out, which makes output 534 the first point from the file.
  EXPECT_EQ(back->classes[532], 5);
  EXPECT_EQ(back->classes[533], 6);
  EXPECT_EQ(back->classes[534], 9);
  EXPECT_EQ(back->class_histogram[9], 24u);
  // A LAS file has a single scale and offset, so imported coordinates are rounded to the grid
  // shared with the source points; hence the tolerance.
  const Vec3d p = to_world(back->origin, back->positions[533]);
  EXPECT_NEAR(p.x, 637001, 0.01);
  EXPECT_NEAR(p.z, 501, 0.01);
  // LAS colour channels are 16 bits wide, so 255 has to survive widening on save and narrowing on
  // load.
  EXPECT_EQ(back->colours[532], (Rgba{255, 0, 0, 255}));

  // The file set no longer holds what was imported from it.
  std::vector<ImportedSet> changed = sets;
  // The set now claims 25 points while its file still yields 24. The class list grows by one to
  // match the claim, so that the length check passes and the mismatch is found when the file is
  // read.
  changed[1].point_count = 25;
  std::vector<uint8_t> more(total + 1, 1);
  auto bad = save_las_from_source(src, dir / "bad.las", more, nullptr, changed, no_progress());
  ASSERT_FALSE(bad.ok());
  EXPECT_EQ(bad.err().text, "取り込んだ点群の点数が取り込んだときと違います");
  EXPECT_EQ(other_files(dir, {"merged.las"}), std::vector<std::string>{});
}

TEST(Save, SourceSaveRefusals) {
  const test::TempDir tmp("save");
  const fs::path& dir = tmp.path();
  fs::copy_file(kLasDir + "/laspy/autzen.las", dir / "src.las");  // format 1, 106 points
  // A second name for the same file. Comparing paths cannot reveal this, so the save has to
  // compare file identity.
  fs::create_hard_link(dir / "src.las", dir / "hard.las");
  std::ofstream(dir / "taken.las") << "mine";
  const fs::path src = dir / "src.las";
  const std::vector<uint8_t> ok(106, 2), short_list(105, 2), none(106, 0), short_mask(10, 1);
  std::vector<uint8_t> forty(106, 2);
  // A single class above 31 is enough to refuse the save: the source's format 1 has five class
  // bits, and a source save does not switch to another format.
  forty[7] = 40;
  struct Case {
    const char* name;
    fs::path dest;
    // A reference, so each row must name a list that outlives the table.
    const std::vector<uint8_t>& classes;
    const std::vector<uint8_t>* mask;
    std::string text;
  };
  const fs::path cwd = fs::current_path();
  // The three same-file rows also name existing files, yet must get the same-file message, so
  // identity has to be tested before existence. They spell the source with an extra dot, relative
  // to the current folder and through the hard link.
  const Case cases[] = {
      {"same file", dir / "." / "src.las", ok, nullptr, "元ファイルと保存先が同じです"},
      {"same file by relative path", fs::relative(src, cwd), ok, nullptr, "元ファイルと保存先が同じです"},
      {"same file by hard link", dir / "hard.las", ok, nullptr, "元ファイルと保存先が同じです"},
      {"exists", dir / "taken.las", ok, nullptr, "保存先は既に存在します"},
      {"class count", dir / "a.las", short_list, nullptr, "分類数が点数と一致しません（点数: 106）"},
      {"mask", dir / "a.las", ok, &short_mask, "書き出す点の指定が点数と一致しません"},
      {"class above 31", dir / "a.las", forty, nullptr, "点形式0〜5では分類に0〜31を指定してください"},
      {"extension", dir / "a.xyz", ok, nullptr, "保存先の拡張子は.lasまたは.lazにしてください"},
      {"nothing to write", dir / "a.las", ok, &none, "書き出す点がありません"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto r = save_las_from_source(src, c.dest, c.classes, c.mask, {}, no_progress());
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.err().text, c.text);
    // Checked after each row, so a leftover is reported under the case that caused it.
    EXPECT_EQ(other_files(dir, {"src.las", "hard.las", "taken.las"}), std::vector<std::string>{});
  }
  auto missing = save_las_from_source(dir / "missing.las", dir / "a.las", ok, nullptr, {}, no_progress());
  // The message for a source that cannot be opened is only required to be non-empty; its wording
  // is not fixed here.
  ASSERT_FALSE(missing.ok());
  EXPECT_FALSE(missing.err().text.empty());
}

// A file that appears at the destination while the save runs is left untouched; a
// cancelled save leaves nothing behind.
TEST(Save, DestinationAppearingDuringTheSaveAndCancel) {
  const test::TempDir tmp("save");
  const fs::path& dir = tmp.path();
  const fs::path src = kLasDir + "/laspy/simple.las";
  const std::vector<uint8_t> classes(1065, 2);
  const fs::path dest = dir / "out.las";
  // Plants the file once the save is under way, so the check at the start has already passed and
  // only the final step can notice it.
  auto r = save_las_from_source(src, dest, classes, nullptr, {}, [&](uint64_t, uint64_t) {
    if (!fs::exists(dest)) std::ofstream(dest) << "other program";
    return true;
  });
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.err().text, "保存先は既に存在します");
  std::ifstream in(dest);
  std::string text;
  // Reads the whole line because the text contains a space, at which >> would stop.
  std::getline(in, text);
  EXPECT_EQ(text, "other program");
  EXPECT_EQ(other_files(dir, {"out.las"}), std::vector<std::string>{});

  // The source and memory routes are both cancelled at their first callback. They can share a name
  // because the first leaves nothing there.
  auto c = save_las_from_source(src, dir / "c.las", classes, nullptr, {},
                                [](uint64_t, uint64_t) { return false; });
  ASSERT_FALSE(c.ok());
  EXPECT_EQ(c.err().text, "保存を中断しました");
  const MemoryCloud m = memory_cloud({1, 2, 3});
  auto cm = save_las_from_memory(dir / "c.las", m.origin, m.positions, m.classes, nullptr, nullptr,
                                 [](uint64_t, uint64_t) { return false; });
  ASSERT_FALSE(cm.ok());
  EXPECT_EQ(cm.err().text, "保存を中断しました");
  EXPECT_EQ(other_files(dir, {"out.las"}), std::vector<std::string>{});
}

// A .laz destination (any case) goes through the codec; its temporary file takes the
// extension in lower case.
TEST(Save, LazDestinationGoesThroughTheCodec) {
  const test::TempDir tmp("save");
  const fs::path& dir = tmp.path();
  const std::vector<uint8_t> classes(1065, 2);
  // Class 40 forces the extended format, so b.laz exercises compression of the newer records while
  // a.LAZ covers format 3.
  const MemoryCloud m = memory_cloud({1, 2, 40});
  std::vector<std::string> seen;
  // Lists the folder from inside the save, when the data is still under its temporary name.
  auto a = save_las_from_source(kLasDir + "/laspy/simple.las", dir / "a.LAZ", classes, nullptr, {},
                                [&](uint64_t, uint64_t) {
                                  for (const auto& e : fs::directory_iterator(dir))
                                    seen.push_back(e.path().filename().string());
                                  return true;
                                });
  ASSERT_TRUE(a.ok()) << a.err().text;
  // A single entry means one callback and one file: a.LAZ is not visible until the save has
  // finished.
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].substr(0, 5), ".tmp_");
  EXPECT_EQ(fs::path(seen[0]).extension(), ".laz");
  auto b =
      save_las_from_memory(dir / "b.laz", m.origin, m.positions, m.classes, nullptr, nullptr, no_progress());
  ASSERT_TRUE(b.ok()) << b.err().text;

  auto info = read_las_info(dir / "a.LAZ");
  ASSERT_TRUE(info.ok());
  EXPECT_TRUE(info->compressed);
  EXPECT_EQ(info->point_format, 3);
  auto back = load_las(dir / "a.LAZ", 1, load_limits(), no_progress());
  ASSERT_TRUE(back.ok()) << load_error_text(back.err());
  // All points were given class 2, so the whole count must be found there after decompression.
  EXPECT_EQ(back->class_histogram[2], 1065u);
  auto back_b = load_las(dir / "b.laz", 1, load_limits(), no_progress());
  ASSERT_TRUE(back_b.ok()) << load_error_text(back_b.err());
  EXPECT_TRUE(read_las_info(dir / "b.laz")->compressed);
  EXPECT_EQ(back_b->classes, m.classes);
  EXPECT_EQ(other_files(dir, {"a.LAZ", "b.laz"}), std::vector<std::string>{});
}

// Load, save from memory, load again: the same points and classes.
TEST(Save, LoadSaveLoadRoundTrip) {
  const test::TempDir tmp("save");
  const fs::path& dir = tmp.path();
  auto first = load_las(kLasDir + "/laspy/simple.las", 1, load_limits(), no_progress());
  ASSERT_TRUE(first.ok());
  const PointCloud& c = *first;
  auto r = save_las_from_memory(dir / "r.las", c.origin, c.positions, c.classes, &c.colours, nullptr,
                                no_progress());
  ASSERT_TRUE(r.ok()) << r.err().text;
  auto second = load_las(dir / "r.las", 1, load_limits(), no_progress());
  ASSERT_TRUE(second.ok());
  ASSERT_EQ(second->size(), c.size());
  EXPECT_EQ(second->classes, c.classes);
  // Classes and colours must come back exactly; only positions may differ by rounding.
  EXPECT_EQ(second->colours, c.colours);
  for (size_t i = 0; i < c.size(); ++i) {
    const Vec3d a = to_world(c.origin, c.positions[i]), b = to_world(second->origin, second->positions[i]);
    ASSERT_NEAR(a.x, b.x, 0.0006);
    ASSERT_NEAR(a.y, b.y, 0.0006);
    ASSERT_NEAR(a.z, b.z, 0.0006);
  }
  // Header bounds follow the points written.
  auto info = read_las_info(dir / "r.las");
  ASSERT_TRUE(info.ok());
  // One lower and one upper bound are sampled. They must agree with the loaded cloud's own bounds
  // to within 0.001.
  EXPECT_NEAR(info->bounds_min.x, c.bounds_min.x, 0.001);
  EXPECT_NEAR(info->bounds_max.z, c.bounds_max.z, 0.001);
  // Offset 107 of the LAS header is the 32-bit point count that older readers use. It is read from
  // the raw bytes, so the check does not depend on the project's own header parser.
  EXPECT_EQ(u32_at(test::read_bytes(dir / "r.las"), 107), c.size());
}

}  // namespace
}  // namespace zelphar
