/*
 * Drives text point files through the whole chain: a line is split into fields, a preview samples
 * a file and picks a delimiter, a load turns the chosen columns into a point cloud, and a save
 * writes points back as text. Column roles name north before east, while the parsed and stored
 * vectors hold east in x and north in y, so expected values often look swapped against the input.
 * Loaded positions are 32-bit offsets from a 64-bit origin. Tests that need files write them into
 * a temporary folder of their own, and expected error texts are compared word for word where the
 * library words them itself.
 */
#include "zelphar/txt_io.h"

#include <gtest/gtest.h>
#include <tbb/global_control.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>

#include "support/files.h"
#include "support/temp_dir.h"
#include "zelphar/txt_load.h"
#include "zelphar/txt_save.h"

namespace zelphar {
namespace {

namespace fs = std::filesystem;
using R = TxtRole;
using D = TxtDelimiter;

// Makes owned strings from the views, so the result can be compared with the expected lists and
// printed when they differ.
std::vector<std::string> strings(const std::vector<std::string_view>& v) {
  return {v.begin(), v.end()};
}

TEST(TextFields, SplitByEveryDelimiter) {
  struct Case {
    std::string line;
    D delimiter;
    std::vector<std::string> fields;
  };
  // White space merges runs and drops blanks at both ends, so an empty line has no field. The
  // other delimiters keep empty fields and trim blanks around each one: "1,2,3," has four fields
  // and an empty line has one. Literals are cut after a hex escape because the escape would
  // otherwise take a following digit or a-f letter as part of itself.
  const Case cases[] = {
      {"  1 \t 2   3  ", D::Whitespace, {"1", "2", "3"}},
      {"1\xE3\x80\x80"
       "2\xC2\xA0"
       "3",
       D::Whitespace,
       {"1", "2", "3"}},  // ideographic space, NBSP
      {"東京\xE2\x80\x83"
       "5",
       D::Whitespace,
       {"東京", "5"}},  // em space U+2003
      {"1,,2", D::Comma, {"1", "", "2"}},
      {"1, 2 ,3", D::Comma, {"1", "2", "3"}},
      {"1,2,3,", D::Comma, {"1", "2", "3", ""}},
      {"1;2;3", D::Semicolon, {"1", "2", "3"}},
      {"a\t b \tc", D::Tab, {"a", "b", "c"}},
      {"1 2", static_cast<D>(9), {"1", "2"}},  // unknown delimiter splits like white space
      {"", D::Comma, {""}},
      {"", D::Whitespace, {}},
  };
  for (const Case& c : cases) EXPECT_EQ(strings(split_text_fields(c.line, c.delimiter)), c.fields) << c.line;
}

TEST(TextFields, DataLinesAndLabels) {
  // The trailing CR is what remains of a CR LF line end once the line is cut at LF; it must not
  // change the verdict.
  EXPECT_TRUE(is_text_data_line(" 1 2 3\r"));
  EXPECT_TRUE(is_text_data_line("/"));  // one character is never "//"
  // A line with nothing but blanks is no data, and a comment mark counts even behind blanks, the
  // three-byte ideographic space included.
  for (const char* s : {"", "  \r", "# x", "  // y", "\xE3\x80\x80#"})
    EXPECT_FALSE(is_text_data_line(s)) << s;
  EXPECT_STREQ(txt_role_label(R::North), "北(X)");
  EXPECT_STREQ(txt_role_label(R::Class), "分類");
  EXPECT_STREQ(txt_delimiter_label(D::Semicolon), "セミコロン");
  // A value outside the enum gets the white space label, in step with split_text_fields, which
  // splits such a value like white space.
  EXPECT_STREQ(txt_delimiter_label(static_cast<D>(7)), "空白");
}

TEST(TextFields, DefaultRolesByColumnCount) {
  EXPECT_TRUE(default_text_column_roles(0).empty());
  // Two columns cannot hold three coordinates, so nothing is assigned and the user has to choose.
  EXPECT_EQ(default_text_column_roles(2), (std::vector<R>{R::Skip, R::Skip}));
  EXPECT_EQ(default_text_column_roles(3), (std::vector<R>{R::North, R::East, R::Elevation}));
  EXPECT_EQ(default_text_column_roles(4), (std::vector<R>{R::North, R::East, R::Elevation, R::Class}));
  // Five columns are the odd case: the first is skipped and east comes before north. The other
  // counts from three up, as tested here, start with north. Columns beyond the known ones are
  // skipped, as the eighth one below.
  EXPECT_EQ(default_text_column_roles(5),
            (std::vector<R>{R::Skip, R::East, R::North, R::Elevation, R::Class}));
  EXPECT_EQ(default_text_column_roles(6),
            (std::vector<R>{R::North, R::East, R::Elevation, R::Red, R::Green, R::Blue}));
  EXPECT_EQ(default_text_column_roles(8),
            (std::vector<R>{R::North, R::East, R::Elevation, R::Red, R::Green, R::Blue, R::Class, R::Skip}));
}

TEST(TextFields, DecimalsRoundLikeTheGeneralParser) {
  // The short-cut for plain decimals must give the correctly rounded double.
  uint64_t seed = 99;
  char text[64];
  for (int i = 0; i < 20000; ++i) {
    // One step of a linear congruential generator. Unsigned overflow wraps by definition, and the
    // fixed seed gives the same 20,000 numbers on each run, so a failure can be repeated.
    seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
    const int decimals = static_cast<int>(seed % 9);
    // The top 53 bits divided by 2^53 give a value from 0 up to but not including 1, exact in a
    // double. Shifted by 0.5 and scaled by 10^0 to 10^11, it stays within 5e10 either way, so with
    // at most eight decimals the text fits easily into the buffer.
    const double v =
        (static_cast<double>(seed >> 11) / 9007199254740992.0 - 0.5) * std::pow(10.0, (seed >> 5) % 12);
    std::snprintf(text, sizeof text, "%.*f 0 0", decimals, v);
    auto p = parse_text_point(text, D::Whitespace, 0, 1, 2);
    ASSERT_TRUE(p) << text;
    // Column 0 is north and lands in y. strtod stops at the first blank, so both parsers read the
    // same digits, and the comparison is exact on purpose: an error in the last bit must fail.
    EXPECT_EQ(p->y, std::strtod(text, nullptr)) << text;
  }
  // Inputs the random loop cannot produce: sixteen significant digits, a value far below the eight
  // decimals used above, and a signed zero.
  for (const char* s : {"0.1 0 0", "123456789012345.6 0 0", "0.0000000000000000000000001 0 0", "-0 0 0"}) {
    auto p = parse_text_point(s, D::Whitespace, 0, 1, 2);
    ASSERT_TRUE(p) << s;
    EXPECT_EQ(p->y, std::strtod(s, nullptr)) << s;
  }
}

TEST(TextFields, ParsePointNumbersAndColumns) {
  // The three numbers are the columns of north, east and elevation. North 100.5 and east 200.25
  // therefore come back as {200.25, 100.5, 3}.
  EXPECT_EQ(parse_text_point("100.5 200.25 3", D::Whitespace, 0, 1, 2), (Vec3d{200.25, 100.5, 3}));
  EXPECT_EQ(parse_text_point("+1e3,-.5,7.", D::Comma, 0, 1, 2), (Vec3d{-0.5, 1000, 7}));
  // A field has to be a finite decimal number from its first to its last character. strtod would
  // take inf, nan and 0x10, and would stop quietly at the x of "3x", so the parser must be
  // stricter than that. "1 2" fails because column 2 does not exist.
  for (const char* line : {"inf 1 2", "1 nan 2", "1,5 2 3", "1 2", "1 2 3x", "1 2 0x10", "1 2 --3", "1 2 1e"})
    EXPECT_FALSE(parse_text_point(line, D::Whitespace, 0, 1, 2)) << line;
}

TEST(TextPreview, SamplesDataLinesAndGuessesTheDelimiter) {
  const test::TempDir tmp("txt");
  const fs::path& dir = tmp.path();
  struct Case {
    std::string content;
    D delimiter;
    std::vector<std::vector<std::string>> fields;
  };
  // A tab wins over commas in the same line: "10,20,30" stays one field, and the second line,
  // which has no tab, becomes a single field. Header words are sampled like any other line, since
  // the preview checks only for blanks and comments, not for numbers.
  const Case cases[] = {
      {"# comment\n\n// note\n1 2 3\n", D::Whitespace, {{"1", "2", "3"}}},
      {"10,20,30\t7\n1,2,3\n", D::Tab, {{"10,20,30", "7"}, {"1,2,3"}}},
      {"1;2;3\n", D::Semicolon, {{"1", "2", "3"}}},
      {"1, 2 ,3\r\n", D::Comma, {{"1", "2", "3"}}},
      {"X,Y,Z\n1,2,3,", D::Comma, {{"X", "Y", "Z"}, {"1", "2", "3", ""}}},
      {"\xEF\xBB\xBF"
       "5 6 7\n",
       D::Whitespace,
       {{"5", "6", "7"}}},  // the mark is not part of "5"
      {"点名 北 東\n", D::Whitespace, {{"点名", "北", "東"}}},
      {"a\xFF"
       "b 1\n",
       D::Whitespace,
       {{"a\xEF\xBF\xBD"
         "b",
         "1"}}},  // invalid byte becomes U+FFFD
  };
  for (const Case& c : cases) {
    auto p = preview_text_points(test::write_file(dir, "p.txt", c.content));
    ASSERT_TRUE(p) << c.content;
    EXPECT_EQ(p->delimiter, c.delimiter) << c.content;
    EXPECT_EQ(p->fields, c.fields) << c.content;
  }

  // Leading blanks stay, trailing ones go; nine data lines give eight samples.
  std::string nine = "  1 2 3  \r\n";
  // Each added line begins with its own number, so lines[7] being "8 0 0" shows that the order is
  // kept and that it is the ninth line which is left out.
  for (int i = 2; i <= 9; ++i) nine += std::to_string(i) + " 0 0\n";
  auto p = preview_text_points(test::write_file(dir, "nine.txt", nine));
  ASSERT_TRUE(p);
  ASSERT_EQ(p->lines.size(), 8u);
  EXPECT_EQ(p->lines[0], "  1 2 3");
  EXPECT_EQ(p->lines[7], "8 0 0");

  p = preview_text_points(test::write_file(dir, "mixed.txt", "1 2 3\n1 2 3 4 5\n1 2 3 4\n"));
  ASSERT_TRUE(p);
  // The widest sampled line sets the column count: lines of 3, 5 and 4 fields give 5, and the
  // default roles follow from that number.
  EXPECT_EQ(text_column_count(*p), 5u);
  EXPECT_EQ(default_text_column_roles(text_column_count(*p)),
            (std::vector<R>{R::Skip, R::East, R::North, R::Elevation, R::Class}));
}

TEST(TextPreview, EmptyCommentOnlyAndMissingFiles) {
  const test::TempDir tmp("txt");
  const fs::path& dir = tmp.path();
  // A file holding nothing but the byte-order mark counts as having no data, like an empty one.
  for (const char* content : {"", "# only\n//comments\n  \n", "\xEF\xBB\xBF"}) {
    auto p = preview_text_points(test::write_file(dir, "e.txt", content));
    ASSERT_FALSE(p);
    EXPECT_EQ(p.err().kind, LoadError::Kind::BadContent);
    EXPECT_EQ(p.err().text, "テキストの中に、点のデータがありません");
  }
  auto p = preview_text_points(dir / "missing.txt");
  ASSERT_FALSE(p);
  // A file that cannot be read is told apart from one without points by its kind. Its message is
  // only required not to be empty.
  EXPECT_EQ(p.err().kind, LoadError::Kind::ReadFailed);
  EXPECT_FALSE(p.err().text.empty());
}

// The plain three-column layout used by most load tests: north first, then east, then elevation.
const std::vector<R> kNEZ = {R::North, R::East, R::Elevation};

// Loads without progress reports and with default limits unless a test passes its own.
LoadResult<PointCloud> load(const fs::path& p, D d, const std::vector<R>& roles, LoadLimits limits = {}) {
  return load_text_points(p, d, roles, limits, no_progress());
}

TEST(TextLoad, PositionsBoundsAndOrigin) {
  const test::TempDir tmp("txt");
  const fs::path& dir = tmp.path();
  auto c = load(test::write_file(dir, "one.txt", "100.5 200.25 3\n"), D::Whitespace, kNEZ);
  ASSERT_TRUE(c);
  // The bounds of a single point have no extent, so the origin is the point itself and its local
  // position is exactly zero.
  EXPECT_EQ(c->origin, (Vec3d{200.25, 100.5, 3}));
  EXPECT_EQ(c->positions, (std::vector<Vec3f>{{0, 0, 0}}));
  // Without a class column each point gets class 1, and the histogram has to count it there.
  EXPECT_EQ(c->classes, (std::vector<uint8_t>{1}));
  EXPECT_EQ(c->class_histogram[1], 1u);
  EXPECT_EQ(c->source_point_count, 1u);
  // Text has no LAS header, so the loader fills in format 0 and version 1.2. With colours the
  // format becomes 2, as the colour test shows.
  EXPECT_EQ(c->point_format, 0);
  EXPECT_EQ(c->las_version, (LasVersion{1, 2}));
  EXPECT_FALSE(c->has_colour);

  // Header, comments, short and broken lines are skipped; the leftmost North wins.
  const std::string csv =
      "X,Y,Z,Class\n# note\n10,20,1,5\n"
      "11,21\n"       // too short
      "12,abc,2,5\n"  // not a number
      "14,24,4,2\r\n"
      "\n";
  // The fourth column is also marked North. Were it to win, the first point's north would be 5
  // instead of 10 and the bounds below would differ.
  c = load(test::write_file(dir, "a.csv", csv), D::Comma, {R::North, R::East, R::Elevation, R::North});
  ASSERT_TRUE(c);
  ASSERT_EQ(c->size(), 2u);
  EXPECT_EQ(c->bounds_min, (Vec3d{20, 10, 1}));
  EXPECT_EQ(c->bounds_max, (Vec3d{24, 14, 4}));
  // The origin is the middle of the bounds, for example (20 + 24) / 2 = 22 for east. The two
  // points then lie at -2 and 2 around it, values a 32-bit float holds exactly.
  EXPECT_EQ(c->origin, (Vec3d{22, 12, 2.5}));
  EXPECT_EQ(c->positions[0], (Vec3f{-2, -2, -1.5f}));
  EXPECT_EQ(c->positions[1], (Vec3f{2, 2, 1.5f}));
}

TEST(TextLoad, JapaneseTextAndTheByteOrderMark) {
  const test::TempDir tmp("txt");
  const fs::path& dir = tmp.path();
  // A file saved by a Windows editor: the mark, a Japanese header, ideographic spaces.
  const std::string content =
      "\xEF\xBB\xBF"
      "1.0\xE3\x80\x80"
      "2.0\xE3\x80\x80"
      "3.0\r\n"
      "北\xE3\x80\x80東\xE3\x80\x80標高\r\n"
      "4.0 5.0 6.0\r\n";
  auto c = load(test::write_file(dir, "jp.txt", content), D::Whitespace, kNEZ);
  ASSERT_TRUE(c);
  ASSERT_EQ(c->size(), 2u) << "the first line must not be lost to the byte-order mark";
  // The points are (2, 1, 3) and (5, 4, 6), so the origin is (3.5, 2.5, 4.5) and the first local
  // value -1.5 on each axis. Adding them gives the input back without rounding.
  EXPECT_EQ(to_world(c->origin, c->positions[0]), (Vec3d{2, 1, 3}));
}

TEST(TextLoad, ClassesAndColours) {
  const test::TempDir tmp("txt");
  const fs::path& dir = tmp.path();
  const std::vector<R> roles = {R::North, R::East, R::Elevation, R::Red, R::Green, R::Blue, R::Class};
  auto c = load(test::write_file(dir, "c.txt",
                                 "0 0 0 0 128 255 2.7\n"
                                 "1 1 1 10 20 30 255\n"
                                 "2 2 2 1 2 3 -1\n"
                                 "3 3 3 1 2 3 ground\n"
                                 "4 4 4 1 2 3 0\n"
                                 "5 5 5 1 2\n"),  // no blue, no class
                D::Whitespace, roles);
  ASSERT_TRUE(c);
  // A fraction is cut off, so 2.7 becomes 2. The values 255 and -1, the word and the missing field
  // all become 1, while 0 is kept, which makes the four points of class 1 counted below.
  EXPECT_EQ(c->classes, (std::vector<uint8_t>{2, 1, 1, 1, 0, 1}));
  EXPECT_EQ(c->class_histogram[1], 4u);
  EXPECT_EQ(c->class_histogram[0], 1u);
  EXPECT_TRUE(c->has_colour);
  EXPECT_EQ(c->point_format, 2);
  EXPECT_EQ(c->colours[0], (Rgba{0, 128, 255, 255}));
  // In this file no channel exceeds 255, so values are taken as they are, and the missing blue
  // becomes the middle value 128.
  EXPECT_EQ(c->colours[5], (Rgba{1, 2, 128, 255}));

  // 16-bit colours: every channel keeps its high byte; a missing one becomes 0.
  c = load(test::write_file(dir, "c16.csv", "0,0,0,65535,300,-5\n1,1,1,256,nan,\n"), D::Comma,
           {R::North, R::East, R::Elevation, R::Red, R::Green, R::Blue});
  ASSERT_TRUE(c);
  EXPECT_EQ(c->colours[0], (Rgba{255, 1, 0, 255}));
  EXPECT_EQ(c->colours[1], (Rgba{1, 0, 0, 255}));

  // Red and green only: no colours.
  c = load(test::write_file(dir, "rg.txt", "0 0 0 5 6\n"), D::Whitespace,
           {R::North, R::East, R::Elevation, R::Red, R::Green});
  ASSERT_TRUE(c);
  EXPECT_FALSE(c->has_colour);
  EXPECT_TRUE(c->colours.empty());
  EXPECT_EQ(c->point_format, 0);
}

TEST(TextLoad, Refusals) {
  const test::TempDir tmp("txt");
  const fs::path& dir = tmp.path();
  const fs::path good = test::write_file(dir, "g.txt", "1 2 3\n");
  // Each list lacks one usable coordinate: no roles at all, no elevation, a value of 3 + 8 that
  // must not pass for Elevation, and east twice with no north. All four get the same message,
  // before any point is read from a file that is otherwise good.
  for (const std::vector<R>& roles : std::vector<std::vector<R>>{{},
                                                                 {R::North, R::East},
                                                                 {R::North, R::East, static_cast<R>(3 + 8)},
                                                                 {R::East, R::East, R::Elevation}}) {
    auto c = load(good, D::Whitespace, roles);
    ASSERT_FALSE(c);
    EXPECT_EQ(c.err().text, "「北」「東」「標高」の列を、1つずつ選んでください");
  }

  // The file has data lines but none gives a point: one holds words, the other has only two
  // fields. The message therefore sends the user to the column settings.
  auto c = load(test::write_file(dir, "h.txt", "X Y Z\n1 2\n"), D::Whitespace, kNEZ);
  ASSERT_FALSE(c);
  EXPECT_EQ(c.err().text, "点が1つも読めませんでした。列の設定を確かめてください");

  c = load(dir / "missing.txt", D::Whitespace, kNEZ);
  ASSERT_FALSE(c);
  EXPECT_EQ(c.err().kind, LoadError::Kind::ReadFailed);

  std::string six;
  for (int i = 0; i < 6; ++i) six += "1 2 3\n";
  LoadLimits five;
  five.max_points = 5;
  c = load(test::write_file(dir, "six.txt", six), D::Whitespace, kNEZ, five);
  ASSERT_FALSE(c);
  EXPECT_EQ(c.err().kind, LoadError::Kind::TooManyPoints);
  // The error carries both the number of points and the limit, six against five.
  EXPECT_EQ(c.err().points, 6u);
  EXPECT_EQ(c.err().limit, 5u);

  // Finite in 64 bits, infinite once made a 32-bit local value.
  c = load(test::write_file(dir, "far.txt", "0 0 0\n1e39 0 0\n"), D::Whitespace, kNEZ);
  // North runs from 0 to 1e39, so the middle is 5e38 and the local values are about 5e38 either
  // way, above the largest float of about 3.4e38.
  ASSERT_FALSE(c);
  EXPECT_EQ(c.err().kind, LoadError::Kind::BadContent);
  EXPECT_EQ(c.err().text, "点の座標が有限値ではありません");
}

TEST(TextLoad, ProgressAndCancel) {
  const test::TempDir tmp("txt");
  const fs::path& dir = tmp.path();
  std::string content = "header\n";
  for (int i = 0; i < 250'000; ++i) content += "1 2 3\n";
  const fs::path p = test::write_file(dir, "big.txt", content);
  const uint64_t size = content.size();

  std::vector<std::pair<uint64_t, uint64_t>> calls;
  // The list grows without a lock, so the loader has to make its progress calls one at a time even
  // while it parses in parallel.
  auto c = load_text_points(p, D::Whitespace, kNEZ, {}, [&](uint64_t d, uint64_t t) {
    calls.emplace_back(d, t);
    return true;
  });
  ASSERT_TRUE(c);
  EXPECT_EQ(c->size(), 250'000u);
  // Pass 1: after the header (count 0), at 100,000 and 200,000; pass 2: at 100,000 and 200,000.
  // Pass 1 fills the first half of the bar, pass 2 the second; at least one report per
  // 100,000 points in each pass, and done never goes back.
  ASSERT_GE(calls.size(), 4u);
  size_t first_half = 0;
  for (size_t i = 0; i < calls.size(); ++i) {
    // Progress is counted in bytes of the file, not in points, and the total is the same on each
    // call.
    EXPECT_EQ(calls[i].second, size);
    if (i > 0) {
      EXPECT_GE(calls[i].first, calls[i - 1].first);
    }
    if (calls[i].first <= size / 2) ++first_half;
  }
  EXPECT_GE(first_half, 2u);
  EXPECT_GE(calls.size() - first_half, 2u);
  EXPECT_LE(calls.back().first, size);

  for (size_t stop_at : {size_t{0}, size_t{3}}) {
    size_t n = 0;
    // Returning false cancels. With 0 the very first call does so; with 3 the first three calls
    // return true and the fourth stops the load. The check for at least four calls above ensures
    // that the fourth one comes.
    c = load_text_points(p, D::Whitespace, kNEZ, {}, [&](uint64_t, uint64_t) { return n++ < stop_at; });
    ASSERT_FALSE(c);
    EXPECT_EQ(c.err().kind, LoadError::Kind::Cancelled);
  }
}

TEST(TextLoad, LongLinesAcrossTheBuffer) {
  const test::TempDir tmp("txt");
  const fs::path& dir = tmp.path();
  // A line much longer than the 1 MiB buffer, then an ordinary one.
  std::string content = "# " + std::string(3u << 20, 'x') + "\n7 8 9";
  // The comment line fills three whole buffers and must still be dropped as one line. The last
  // line has no line feed, so the end of the file has to end it.
  auto c = load(test::write_file(dir, "long.txt", content), D::Whitespace, kNEZ);
  ASSERT_TRUE(c);
  ASSERT_EQ(c->size(), 1u);
  EXPECT_EQ(c->origin, (Vec3d{8, 7, 9}));
}

// A file of several 1 MiB read chunks (the loader's unit of parallel work), with lines
// cut by the chunk ends in every way: one starting on the first byte of a chunk, a CR LF
// split by the end, a comment longer than a whole chunk; BOM, comments, blank and broken
// lines, mixed line ends, no line feed at the end.
struct ChunkedFile {
  // The bytes of the file. The three lists below have one entry for each valid point line, in file
  // order, so the same index means the same point in all of them.
  std::string text;
  std::vector<Vec3d> world;  // east, north, elevation
  std::vector<uint8_t> classes;
  std::vector<Rgba> colours;
};

// Builds the text and the expected result side by side from a fixed seed. The padding lambda uses
// a fatal assertion, which leaves only that lambda, so the caller has to ask HasFatalFailure
// before using the result.
ChunkedFile chunked_file() {
  constexpr size_t kMiB = size_t{1} << 20;
  ChunkedFile f;
  f.text = "\xEF\xBB\xBF";
  uint64_t seed = 7;
  const auto next = [&seed] {
    seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
    // Drops the low 33 bits, since the low bits of such a generator repeat after short periods and
    // would make the remainders below regular.
    return seed >> 33;
  };
  // Values in thousandths parse to exactly k / 1000.0.
  const auto point_line = [&](const char* end) {
    // Coordinates are drawn as whole thousandths: north 1000.000 to 2999.999, east -500.000 to
    // -1399.999, elevation 0.000 to 89.999.
    const int64_t n = 1'000'000 + int64_t(next() % 2'000'000), e = -500'000 - int64_t(next() % 900'000),
                  z = int64_t(next() % 90'000);
    const unsigned r = next() % 256, g = next() % 256, b = next() % 256, cls = next() % 12;
    // Making a line also records its point, so each returned line has to be appended exactly once
    // and in the order of the calls. The vector takes east first, while the text below writes
    // north first.
    f.world.push_back({double(e) / 1000, double(n) / 1000, double(z) / 1000});
    f.classes.push_back(uint8_t(cls));
    f.colours.push_back(Rgba{uint8_t(r), uint8_t(g), uint8_t(b), 255});
    // Adding 1000 and dropping the first digit keeps leading zeros: -723005 gives "-723", then
    // 1005 cut to "005", together "-723.005".
    const auto milli = [](int64_t v) {
      const int64_t a = v < 0 ? -v : v;
      return std::string(v < 0 ? "-" : "") + std::to_string(a / 1000) + "." +
             std::to_string(1000 + a % 1000).substr(1);
    };
    // The blank after the first comma is there to be trimmed by the comma splitting.
    return milli(n) + ", " + milli(e) + "," + milli(z) + "," + std::to_string(r) + "," + std::to_string(g) +
           "," + std::to_string(b) + "," + std::to_string(cls) + end;
  };
  const auto pad_to = [&](size_t offset) {
    // The filling comment needs at least "#" and a line feed. With less room the unsigned
    // subtraction below would wrap to a huge length. At 100 bytes and a target of 110, eight
    // dashes bring the text to exactly 110.
    ASSERT_GE(offset, f.text.size() + 2);
    f.text += "#" + std::string(offset - f.text.size() - 2, '-') + "\n";
  };
  const auto filler = [&](size_t until) {
    static const char* const kNoise[] = {
        "# comment\n",     "// また注釈\r\n",     "\n",          "  \t\n", "1,2\n",
        "x,y,z,r,g,b,c\n", "1,abc,3,4,5,6,7\r\n", "北,東,標高\n"};
    // Stops about 200 bytes early. A point line is at most 43 bytes long and the noise lines are
    // shorter, so the text cannot pass the target and room is left for pad_to.
    while (f.text.size() + 200 < until) {
      const uint64_t pick = next() % 10;
      // Eight of ten picks qualify and one in four of those is used, so about one line in five is
      // noise. None of the noise lines yields a point, so the expected lists stay as they are.
      if (pick < 8 && next() % 4 == 0)
        f.text += kNoise[pick];
      else
        f.text += point_line(next() % 3 == 0 ? "\r\n" : "\n");
    }
  };
  f.text += point_line("\n");  // right after the mark
  filler(kMiB - 100);
  pad_to(kMiB);
  f.text += point_line("\n");  // starts on a chunk's first byte
  filler(2 * kMiB - 100);
  std::string split = point_line("\r\n");
  // The line is made first because its length decides where it starts. Starting at 2 MiB - size +
  // 1 puts its CR on byte 2 MiB - 1 and its LF on byte 2 MiB.
  pad_to(2 * kMiB - split.size() + 1);
  f.text += split;  // CR last in one chunk, LF first in the next
  filler(3 * kMiB - 100);
  pad_to(3 * kMiB - 10);
  f.text += point_line("\n");                             // mostly in the next chunk
  f.text += "# " + std::string(kMiB + 5000, 'x') + "\n";  // no line starts in a whole chunk
  // Ends a little beyond 5 MiB, so the last chunk is a short one.
  filler(5 * kMiB + 3000);
  f.text += point_line("");
  return f;
}

TEST(TextLoad, ChunkedReadingGivesTheOneThreadResult) {
  const test::TempDir tmp("txt");
  const fs::path& dir = tmp.path();
  const ChunkedFile f = chunked_file();
  if (HasFatalFailure()) return;
  const fs::path p = test::write_file(dir, "chunks.csv", f.text);
  const std::vector<R> roles = default_text_column_roles(7);

  // Starts from the first point, not from zero: each east value is negative, so a maximum begun at
  // zero would be wrong.
  Vec3d lo = f.world[0], hi = f.world[0];
  for (const Vec3d& w : f.world) {
    lo = {std::min(lo.x, w.x), std::min(lo.y, w.y), std::min(lo.z, w.z)};
    hi = {std::max(hi.x, w.x), std::max(hi.y, w.y), std::max(hi.z, w.z)};
  }
  const Vec3d origin = origin_of_bounds(lo, hi);
  std::vector<Vec3f> positions;
  // The expected positions use the library's own origin and conversion, so they can be compared
  // bit for bit. What is tested is that parallel reading finds the same points in the same order.
  for (const Vec3d& w : f.world) positions.push_back(to_local(origin, w));

  const auto check = [&](const LoadResult<PointCloud>& c) {
    ASSERT_TRUE(c) << load_error_text(c.err());
    EXPECT_EQ(c->size(), f.world.size());
    EXPECT_EQ(c->bounds_min, lo);
    EXPECT_EQ(c->bounds_max, hi);
    EXPECT_EQ(c->origin, origin);
    // Whole vectors are compared inside EXPECT_TRUE so that a mismatch prints a short text and not
    // long lists of points.
    EXPECT_TRUE(c->positions == positions) << "the points or their order differ";
    EXPECT_TRUE(c->classes == f.classes);
    EXPECT_TRUE(c->colours == f.colours);
    EXPECT_EQ(c->class_histogram, count_classes(f.classes));
  };
  const LoadResult<PointCloud> many = load(p, D::Comma, roles);
  check(many);
  {
    // TBB is held to one thread while this object lives. The inner braces end its life before the
    // limit test, which runs in parallel again.
    tbb::global_control one(tbb::global_control::max_allowed_parallelism, 1);
    const LoadResult<PointCloud> single = load(p, D::Comma, roles);
    check(single);
  }

  // A limit reached in a later chunk stops the load with the same counts.
  LoadLimits limits;
  // One below the real count, so the limit is passed only by the very last line, in the last
  // chunk.
  limits.max_points = f.world.size() - 1;
  const LoadResult<PointCloud> over = load(p, D::Comma, roles, limits);
  ASSERT_FALSE(over);
  EXPECT_EQ(over.err().kind, LoadError::Kind::TooManyPoints);
  EXPECT_EQ(over.err().points, f.world.size());
  EXPECT_EQ(over.err().limit, f.world.size() - 1);
}

// The origin is east 100, north 200, elevation 30; the local positions are added to it when lines
// are written.
TextSaveInput sample_input(const std::vector<Vec3f>& pos, const std::vector<uint8_t>& cls) {
  TextSaveInput in;
  in.origin = {100, 200, 30};
  in.positions = pos;
  in.classes = cls;
  return in;
}

TEST(TextSave, LinesAxisOrderAndColours) {
  const test::TempDir tmp("txt");
  const fs::path& dir = tmp.path();
  const std::vector<Vec3f> pos = {{0.25f, -0.5f, 0}, {-323.456f, -0.433f, -17.7f}};
  const std::vector<uint8_t> cls = {2, 255};
  TextSaveInput in = sample_input(pos, cls);
  auto n = save_points_text(dir / "a.txt", in, no_progress());
  ASSERT_TRUE(n) << n.err().text;
  EXPECT_EQ(*n, 2u);
  // The first line is north 200 - 0.5 and east 100 + 0.25; the second is 200 - 0.433 and 100 -
  // 323.456. Three decimals round away the small error of the 32-bit values.
  EXPECT_EQ(test::read_text(dir / "a.txt"), "199.500 100.250 30.000 2\n199.567 -223.456 12.300 255\n");

  // With this flag x is written first instead of y, so the same point now begins with 100.250.
  // Colours go between elevation and class.
  in.x_is_north = true;
  const std::vector<Rgba> colours = {Rgba{128, 64, 255, 255}, Rgba{0, 0, 9, 255}};
  in.colours = colours;
  // One flag per point; a zero leaves the point out of both the file and the returned count.
  const std::vector<uint8_t> only_first = {1, 0};
  in.selection = only_first;
  n = save_points_text(dir / "b.xyz", in, no_progress());
  ASSERT_TRUE(n);
  EXPECT_EQ(*n, 1u);
  EXPECT_EQ(test::read_text(dir / "b.xyz"), "100.250 199.500 30.000 128 64 255 2\n");

  // Written files read back through the loader with the default seven-column roles.
  auto back = load(dir / "b.xyz", D::Whitespace, default_text_column_roles(7));
  ASSERT_TRUE(back);
  EXPECT_EQ(back->colours[0], (Rgba{128, 64, 255, 255}));
  EXPECT_EQ(back->classes[0], 2);

  // The work file next to the destination must be gone once a save has succeeded.
  for (const fs::directory_entry& e : fs::directory_iterator(dir))
    EXPECT_FALSE(e.path().filename().string().starts_with(".tmp_")) << e.path();
}

TEST(TextSave, NeverReplacesAndLeavesNothingOnFailure) {
  const test::TempDir tmp("txt");
  const fs::path& dir = tmp.path();
  const std::vector<Vec3f> pos = {{0, 0, 0}, {1, 1, 1}};
  const std::vector<uint8_t> cls = {2, 2};
  TextSaveInput in = sample_input(pos, cls);

  test::write_file(dir, "taken.txt", "keep me");
  auto r = save_points_text(dir / "taken.txt", in, no_progress());
  ASSERT_FALSE(r);
  EXPECT_EQ(r.err().text, "保存先は既に存在します");
  EXPECT_EQ(test::read_text(dir / "taken.txt"), "keep me");

  // Another program creates the destination while the file is written.
  r = save_points_text(dir / "race.txt", in, [&](uint64_t, uint64_t) {
    // The destination is free when the save begins, so a check at the start is not enough: the
    // final step has to refuse an existing file as well.
    test::write_file(dir, "race.txt", "theirs");
    return true;
  });
  ASSERT_FALSE(r);
  EXPECT_EQ(r.err().text, "保存先は既に存在します");
  EXPECT_EQ(test::read_text(dir / "race.txt"), "theirs");

  const std::vector<uint8_t> none = {0, 0};
  in.selection = none;
  r = save_points_text(dir / "empty.txt", in, no_progress());
  ASSERT_FALSE(r);
  EXPECT_EQ(r.err().text, "書き出す点がありません");

  // One flag for two points. A selection has to be as long as the position list, or the save is
  // refused.
  const std::vector<uint8_t> short_sel = {1};
  in.selection = short_sel;
  r = save_points_text(dir / "short.txt", in, no_progress());
  ASSERT_FALSE(r);
  EXPECT_EQ(r.err().text, "点の情報の長さがそろっていません");

  // The short selection would otherwise fail again before the cancel is reached. Two points are
  // enough to get a progress call.
  in.selection.reset();
  r = save_points_text(dir / "cancel.txt", in, [](uint64_t, uint64_t) { return false; });
  ASSERT_FALSE(r);
  EXPECT_EQ(r.err().text, "保存を中断しました");

  std::vector<std::string> names;
  for (const fs::directory_entry& e : fs::directory_iterator(dir))
    names.push_back(e.path().filename().string());
  // A folder is listed in no fixed order. The two names left were both written by this test, so
  // the failed saves left neither a destination nor a work file.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"race.txt", "taken.txt"}));

  r = save_points_text(dir / "missing_folder" / "x.txt", in, no_progress());
  ASSERT_FALSE(r);
  EXPECT_FALSE(r.err().text.empty());
}

TEST(TextSave, ProgressCountsAllPointsAndNamelessExtension) {
  const test::TempDir tmp("txt");
  const fs::path& dir = tmp.path();
  const size_t n = 450'000;
  std::vector<Vec3f> pos(n);
  std::vector<uint8_t> cls(n, 1), sel(n, 1);
  sel[200'000] = 0;  // a skipped point reports nothing
  TextSaveInput in = sample_input(pos, cls);
  in.selection = sel;
  std::vector<uint64_t> done;
  fs::path temp_seen;
  auto r = save_points_text(dir / "noext", in, [&](uint64_t d, uint64_t t) {
    EXPECT_EQ(t, n);
    done.push_back(d);
    // The folder holds nothing but the work file during the save, so the last entry seen is its
    // path.
    for (const fs::directory_entry& e : fs::directory_iterator(dir)) temp_seen = e.path();
    return true;
  });
  ASSERT_TRUE(r);
  EXPECT_EQ(*r, n - 1);
  // Reports fall on every 200,000th point by its index in the input. Index 200,000 is deselected
  // and reports nothing, which leaves 0 and 400,000. The total still counts all points, selected
  // or not.
  EXPECT_EQ(done, (std::vector<uint64_t>{0, 400'000}));
  // The destination has no extension, so the work file falls back to .txt.
  EXPECT_EQ(temp_seen.extension(), ".txt");
  EXPECT_TRUE(temp_seen.filename().string().starts_with(".tmp_"));
}

}  // namespace
}  // namespace zelphar
