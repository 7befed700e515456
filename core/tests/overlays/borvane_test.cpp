/*
 * Builds small cell files in a temporary folder and checks how the loader finds that folder, picks
 * the cells around an extent and turns their JSON into labelled rings in plane coordinates. The
 * helpers write longitude and latitude as text, and extent_around projects the same kind of
 * position, so the expected values come from the same conversion the loader is compared with. The
 * cells folder has to exist before a cell is written. A cell that is absent or is no regular file
 * is counted as missing, while a malformed one ends the load with an error.
 */
#include "zelphar/borvane.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "support/files.h"
#include "support/special_files.h"
#include "support/temp_dir.h"
#include "zelphar/text_format.h"

namespace zelphar {
namespace {

namespace fs = std::filesystem;

constexpr PlaneZone kZone = 9;
// Close to the corner of four cells, so the widened extent reaches all of them.
constexpr double kLon = 139.7599, kLat = 35.6899;

// The temporary stream closes at the end of the statement, so the cell is complete on disk before
// a load starts. Writing the same name again replaces the old text, which the failure cases rely
// on.
void write_cell(const fs::path& dir, const std::string& name, const std::string& text) {
  std::ofstream(dir / "cells" / name, std::ios::binary) << text;
}

// A square ring of `size` degrees at (lon, lat), as JSON positions.
std::string square(double lon, double lat, double size = 0.0001) {
  // Four corners starting at the south-west, without repeating the first, so a loaded ring is
  // expected to have 4 points.
  return format_text("[[{},{}],[{},{}],[{},{}],[{},{}]]", lon, lat, lon + size, lat, lon + size, lat + size,
                     lon, lat + size);
}

// Both arguments go in as raw JSON, so a test can pass malformed geometry or repeated keys.
std::string parcel(const std::string& g, const std::string& p) {
  return "{\"g\":" + g + ",\"p\":" + p + "}";
}

// The plane conversion names north x and east y, while the extent takes east first, hence the
// swap. The point has to be convertible in kZone.
PlanExtent extent_around(double lon, double lat, double half_metres) {
  const auto c = latlon_to_plane(kZone, lon, lat);
  return {c->y_east - half_metres, c->x_north - half_metres, c->y_east + half_metres,
          c->x_north + half_metres};
}

TEST(BorvaneDir, SettingFolderNeedsARealCellsFolder) {
  const test::TempDir tmp("borvane");
  const fs::path& dir = tmp.path();
  fs::create_directory(dir / "cells");
  EXPECT_EQ(find_borvane_data_dir(dir, std::nullopt), dir);
  fs::remove(dir / "cells");
  fs::create_directory(dir / "real");
  // The real folder was removed first to free the name for the link. Skipping ends the whole test,
  // so the checks below run only where links can be made.
  if (!test::make_link(dir / "real", dir / "cells", true)) GTEST_SKIP() << test::kNoLinksText;
  EXPECT_FALSE(find_borvane_data_dir(dir, std::nullopt)) << "a symbolic link does not count";
  EXPECT_FALSE(find_borvane_data_dir(dir / "none", std::nullopt));
  fs::create_directories(dir / "Programs" / "Borvane" / "public" / "cells");
  EXPECT_EQ(find_borvane_data_dir(std::nullopt, dir), dir / "Programs" / "Borvane" / "public");
  EXPECT_FALSE(find_borvane_data_dir(dir / "none", dir)) << "the setting wins over the local folder";
  EXPECT_FALSE(find_borvane_data_dir(std::nullopt, std::nullopt));
}

TEST(BorvaneLoad, ReadsTheCellsAroundTheExtent) {
  const test::TempDir tmp("borvane");
  const fs::path& dir = tmp.path();
  fs::create_directory(dir / "cells");
  // The geometry mixes a bare ring with a nested polygon of two rings. The properties hold an
  // empty value and a repeated key: the label leaves out the empty one and takes the first of the
  // repeated ones, giving "千代田区 1-2".
  const std::string a = parcel('[' + square(kLon - 0.0002, kLat - 0.0002) + ",[" + square(kLon, kLat) + "," +
                                   square(kLon + 0.0001, kLat) + "]]",
                               R"({"市町村":"千代田区","大字名":"","地番":"1-2","地番":"x"})");
  const std::string far = parcel('[' + square(kLon - 0.009, kLat - 0.009) + "]", "{}");
  const std::string bad_positions = parcel("[[[1],[\"a\",2]],[[139.76,\"x\"]]]", "{}");
  write_cell(dir, "13975_3568.json",
             '[' + a + "," + far + "," + bad_positions + ",1,{\"g\":3},{\"p\":{}}," +
                 parcel('[' + square(kLon, kLat - 0.0003) + "]", R"({"地番":"7"})") + "]");
  write_cell(dir, "13976_3568.json", "[" + a + "]");  // the same parcel stored twice
  fs::create_directory(dir / "cells" / "13975_3569.json");
  // 13976_3569.json is missing.

  std::vector<std::pair<uint64_t, uint64_t>> calls;
  auto r =
      load_parcel_boundaries(dir, kZone, extent_around(kLon, kLat, 50), 20'000, [&](uint64_t d, uint64_t t) {
        calls.push_back({d, t});
        return true;
      });
  ASSERT_TRUE(r.ok()) << error_text(r);
  EXPECT_EQ(r->cells_read, 2u);
  EXPECT_EQ(r->cells_missing, 2u);
  EXPECT_FALSE(r->truncated);
  // One call per cell, missing ones included, with the first made before any cell is done.
  EXPECT_EQ(calls.size(), 4u);
  EXPECT_EQ(calls.front(), (std::pair<uint64_t, uint64_t>{0, 4}));
  // Parcel a is stored in two cells but kept once, and "7" is the second. The far parcel lies in a
  // cell that is read but outside the extent, and the malformed items are dropped without an
  // error.
  ASSERT_EQ(r->parcels.size(), 2u);
  EXPECT_EQ(r->parcels[0].label, "千代田区 1-2");
  ASSERT_EQ(r->parcels[0].rings.size(), 3u);  // one ring and a polygon of two
  EXPECT_EQ(r->parcels[0].rings[0].size(), 4u);
  const auto corner = latlon_to_plane(kZone, kLon - 0.0002, kLat - 0.0002);
  EXPECT_DOUBLE_EQ(r->parcels[0].rings[0][0].x, corner->y_east);
  EXPECT_DOUBLE_EQ(r->parcels[0].rings[0][0].y, corner->x_north);
  EXPECT_EQ(r->parcels[1].label, "7");

  // The limit stops the whole load, still a success.
  auto limited = load_parcel_boundaries(dir, kZone, extent_around(kLon, kLat, 50), 1, no_progress());
  ASSERT_TRUE(limited.ok());
  EXPECT_EQ(limited->parcels.size(), 1u);
  EXPECT_TRUE(limited->truncated);
}

TEST(BorvaneLoad, FailuresEndTheLoad) {
  const test::TempDir tmp("borvane");
  const fs::path& dir = tmp.path();
  fs::create_directory(dir / "cells");
  const PlanExtent good = extent_around(kLon, kLat, 50);
  struct Case {
    const char* name;
    std::string cell;
    PlanExtent extent;
    PlaneZone zone;
    std::string expected;
  } cases[] = {
      {"inverted", "[]", {10, 0, 0, 10}, kZone, "範囲が正しくありません"},
      {"not finite", "[]", {NAN, 0, 10, 10}, kZone, "範囲が正しくありません"},
      {"no zone", "[]", good, 0,
       "この範囲の経緯度を求められませんでした。平面直角座標の系を確かめてください"},
      {"too wide", "[]", extent_around(kLon, kLat, 20'000), kZone, "範囲が広すぎるか、正しくありません"},
      {"broken json", "[{\"g\":[1,]}]", good, kZone, "JSONの10文字目が正しくありません"},
      {"trailing", "[] x", good, kZone, "JSONの終わりのあとに、余分な文字があります"},
      {"not an array", "{\"g\":[]}", good, kZone, "筆界のファイルの形が違います（配列ではありません）"},
  };
  // Each case overwrites the same cell. The extent and zone cases hold a valid empty array, so
  // their error cannot come from the JSON. In the broken text the tenth character is the bracket
  // after the comma.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    write_cell(dir, "13975_3568.json", c.cell);
    auto r = load_parcel_boundaries(dir, c.zone, c.extent, 100, no_progress());
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(error_text(r), c.expected);
  }
  write_cell(dir, "13975_3568.json", "[]");
  // The callback agrees at 0 and 1 and refuses at 2, so the load stops midway although the cells
  // present are valid.
  auto cancelled =
      load_parcel_boundaries(dir, kZone, good, 100, [](uint64_t done, uint64_t) { return done < 2; });
  EXPECT_EQ(error_text(cancelled), kCancelledText);

  // A cell file over 64 MiB (sparse here) and a FIFO are not read but counted missing.
  fs::resize_file(dir / "cells" / "13975_3568.json", kMaxCellFileBytes + 1);
#ifndef _WIN32  // Windows keeps its named pipes out of the folders
  const zos::Fifo fifo = test::make_fifo(dir / "cells", "13976_3568.json");
#else
  fs::create_directory(dir / "cells" / "13976_3568.json");
#endif
  auto skipped = load_parcel_boundaries(dir, kZone, good, 100, no_progress());
  ASSERT_TRUE(skipped.ok()) << error_text(skipped);
  EXPECT_EQ(skipped->cells_missing, 4u);
  EXPECT_EQ(skipped->cells_read, 0u);
}

}  // namespace
}  // namespace zelphar
