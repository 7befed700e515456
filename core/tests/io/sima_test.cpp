/*
 * Writes small SIMA texts into a temporary directory, loads them with load_sima and checks the
 * cloud or the error that comes back. One test mixes good, defaulted and skipped lines, one puts a
 * byte order mark before the first record, and one gathers the refusals. Positions are held
 * relative to an origin, so they go through to_world before they are compared.
 */
#include "zelphar/sima.h"

#include <gtest/gtest.h>

#include <fstream>

#include "support/files.h"
#include "support/temp_dir.h"

namespace zelphar {
namespace {

namespace fs = std::filesystem;

TEST(Sima, ReadsCoordinateRecordsOnly) {
  const test::TempDir tmp("sima");
  const fs::path& dir = tmp.path();
  const std::string sima =
      "G00,01,現場\xFF名,\r\n"  // a name in another encoding
      "Z00,座標データ,\r\n"
      "A00,\r\n"
      "A01,1,P1,-123.456,234.567,12.3,\r\n"
      "  A01 , 2 , P2 , 100 , 200\r\n"  // five fields: height 0
      "A01,3,P3,100,200,abc\n"          // height not a number: 0
      "A01,4,P4,abc,200,5\n"            // skipped
      "A01,5,P5,1e400,200,5\n"          // not finite: skipped
      "a01,6,P6,1,2,3\n"                // lower case is no record
      "A02,7,P7,1,2,3\n"
      "A01,8,P8,1\n"
      "A99,end";
  auto c = load_sima(test::write_file(dir, "a.sim", sima));
  ASSERT_TRUE(c) << load_error_text(c.err());
  ASSERT_EQ(c->size(), 3u);
  // The first coordinate of a record becomes y and the second x: -123.456,234.567 is read as x
  // 234.567, y -123.456.
  const Vec3d p0 = to_world(c->origin, c->positions[0]);
  EXPECT_NEAR(p0.x, 234.567, 1e-4);
  EXPECT_NEAR(p0.y, -123.456, 1e-4);
  EXPECT_NEAR(p0.z, 12.3, 1e-5);
  EXPECT_EQ(c->bounds_min, (Vec3d{200, -123.456, 0}));
  EXPECT_EQ(c->bounds_max, (Vec3d{234.567, 100, 12.3}));
  EXPECT_NEAR(to_world(c->origin, c->positions[1]).z, 0.0, 1e-6);
  EXPECT_NEAR(to_world(c->origin, c->positions[2]).z, 0.0, 1e-6);
  EXPECT_EQ(c->classes, (std::vector<uint8_t>(3, 20)));
  EXPECT_EQ(c->class_histogram[20], 3u);
  EXPECT_EQ(c->source_point_count, 3u);
  EXPECT_FALSE(c->has_colour);
  EXPECT_EQ(c->point_format, 0);
}

TEST(Sima, ByteOrderMarkKeepsTheFirstRecord) {
  const test::TempDir tmp("sima");
  const fs::path& dir = tmp.path();
  auto c = load_sima(test::write_file(dir, "bom.sim",
                                      "\xEF\xBB\xBF"
                                      "A01,1,P1,10,20,3\r\nA01,2,P2,11,21,4\r\n"));
  ASSERT_TRUE(c) << load_error_text(c.err());
  ASSERT_EQ(c->size(), 2u);
  // If the mark stayed glued to the first A01, that line would be no record and the minimum would
  // be (21, 11, 4).
  EXPECT_EQ(c->bounds_min, (Vec3d{20, 10, 3}));
}

TEST(Sima, Refusals) {
  const test::TempDir tmp("sima");
  const fs::path& dir = tmp.path();
  auto c = load_sima(test::write_file(dir, "none.sim", "Z00,x\nA00,\n"));
  ASSERT_FALSE(c);
  EXPECT_EQ(c.err().text, "SIMAの中に、座標点（A01）が見つかりませんでした");

  c = load_sima(dir / "missing.sim");
  ASSERT_FALSE(c);
  EXPECT_EQ(c.err().kind, LoadError::Kind::ReadFailed);

  // 1e39 is finite as a double but above the largest float, about 3.4e38, so the whole file is
  // refused instead of one line being skipped.
  c = load_sima(test::write_file(dir, "far.sim", "A01,1,a,0,0,0\nA01,2,b,0,1e39,0\n"));
  ASSERT_FALSE(c);
  EXPECT_EQ(c.err().text, "点の座標が有限値ではありません");

  // An oversized file is refused from its size alone (a sparse file costs no disk).
  const fs::path big = dir / "big.sim";
  { std::ofstream(big) << "A01,1,a,0,0,0\n"; }
  // One byte over the limit is reported as 257 MB: the message rounds up.
  fs::resize_file(big, kSimaMaxBytes + 1);
  c = load_sima(big);
  ASSERT_FALSE(c);
  EXPECT_EQ(c.err().kind, LoadError::Kind::BadContent);
  EXPECT_EQ(c.err().text, "SIMAファイルが大きすぎます（257 MB。読めるのは256 MBまでです）");
}

}  // namespace
}  // namespace zelphar
