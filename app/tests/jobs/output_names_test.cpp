/*
 * Checks how written files get their names and which points a class export takes. The export
 * naming tests use a fresh temporary folder, because the chosen name depends on what already lies
 * there. Cleaning a name, selecting points and vetting extraction names are checked on values
 * alone, without touching the disk.
 */
#include "jobs/output_names.h"

#include <gtest/gtest.h>

#include <fstream>

#include "support/temp_dir.h"
#include "zelphar/utf8.h"

namespace zelphar {
namespace {

namespace fs = std::filesystem;

TEST(ExportNames, CountUpPastTakenNames) {
  zelphar_test::TempDir dir;
  const fs::path folder = utf8_path(dir.path());
  EXPECT_EQ(*export_file_path(folder, "S", "地面(2)", true), folder / utf8_path("S_地面(2).txt"));
  std::ofstream(folder / utf8_path("S_地面(2).txt")) << "x";
  std::ofstream(folder / utf8_path("S_地面(2)_2.txt")) << "x";
  // The plain name and _2 are both taken, so counting, which starts at 2, goes on to _3.
  EXPECT_EQ(*export_file_path(folder, "S", "地面(2)", true), folder / utf8_path("S_地面(2)_3.txt"));
  // The ending is part of the name compared: the two .txt files do not block the .laz.
  EXPECT_EQ(*export_file_path(folder, "S", "地面(2)", false), folder / utf8_path("S_地面(2).laz"));
  // A folder and a dangling link count as taken too.
  fs::create_directory(folder / utf8_path("S_建物_屋根_1.laz"));
  // The link's target does not exist, so a check that follows links would take the name for free
  // and return _2 instead of _3.
  if (!zos_test::make_link(path_utf8(folder / "nowhere"),
                           path_utf8(folder / utf8_path("S_建物_屋根_1_2.laz")), false))
    std::ofstream(folder / utf8_path("S_建物_屋根_1_2.laz")) << "x";  // no links here: a file is taken too
  EXPECT_EQ(*export_file_path(folder, "S", "建物/屋根:1", false), folder / utf8_path("S_建物_屋根_1_3.laz"));
}

TEST(ExportNames, ReservedCharactersBecomeUnderscores) {
  EXPECT_EQ(sanitize_file_name("建物/屋根:1"), "建物_屋根_1");
  EXPECT_EQ(sanitize_file_name("a\\b*c?d\"e<f>g|h"), "a_b_c_d_e_f_g_h");
  EXPECT_EQ(sanitize_file_name("..."), "...");
}

TEST(ExportSelection, RangeAndClassChooseThePoints) {
  const std::vector<uint8_t> classes = {2, 2, 1, 2, 2};
  const std::vector<uint8_t> range = {1, 0, 1, 1};  // shorter: point 4 is outside both lists
  // Class 2 stands at 0, 1, 3 and 4, and the range admits 0, 2 and 3; points 0 and 3 are in both.
  EXPECT_EQ(*class_export_selection(classes, range, 2), (std::vector<uint8_t>{1, 0, 0, 1, 0}));
  EXPECT_EQ(class_export_selection(classes, range, 5).err().text, "書き出す点がありません");
  EXPECT_EQ(class_export_selection(classes, std::vector<uint8_t>{0, 0, 0, 0, 0}, 2).err().text,
            "書き出す点がありません");
}

TEST(ExtractionNames, OnlyPlainFileNamesPass) {
  const fs::path folder = "/data/out";
  const char* bad[] = {"",        ".",         "..",     "../x.las", "a/b.las",  "a\\b.las", "/etc/passwd",
                       "C:x.las", "C:\\x.las", "con",    "CON.txt",  "com1.las", "Lpt9",     "nul .txt",
                       "conin$",  "x.las.",    "x.las ", "a\nb",     "a:b",      "a|b"};
  for (const char* name : bad) {
    // A good name goes first, so one bad entry has to fail the whole list.
    const std::vector<std::string> names = {"ok.las", name};
    EXPECT_EQ(extraction_destinations(folder, names).err().text, kBadExtractNameText) << '"' << name << '"';
  }
  // Near misses that must pass: leading dots without a separator, com10 and console next to the
  // reserved com1 and con, a space inside the name.
  const std::vector<std::string> good = {"点群.las", "..x.laz", "com10.las", "console.txt", "a b.txt"};
  const Result<std::vector<fs::path>> dest = extraction_destinations(folder, good);
  ASSERT_TRUE(dest);
  EXPECT_EQ((*dest)[0], folder / utf8_path("点群.las"));
  EXPECT_EQ(dest->size(), good.size());
}

}  // namespace
}  // namespace zelphar

namespace zelphar {
namespace {

TEST(ExportNames, AClassNameNeverSteersThePathAndIsCutBetweenCharacters) {
  zelphar_test::TempDir dir;
  std::string long_name;
  // Each character takes three bytes in UTF-8, so these 900 bytes must be cut to fit 255 together
  // with the prefix and the ending.
  for (int i = 0; i < 300; ++i) long_name += "建";
  const Result<std::filesystem::path> longer =
      export_file_path(utf8_path(dir.path()), "site", long_name, false);
  ASSERT_TRUE(longer);
  const std::string file = path_utf8(longer->filename());
  EXPECT_LE(file.size(), 255u);
  EXPECT_TRUE(utf8_valid(file)) << file;
  EXPECT_TRUE(file.starts_with("site_建建")) << file;
  EXPECT_TRUE(file.ends_with("建.laz")) << file;
  const Result<std::filesystem::path> odd =
      export_file_path(utf8_path(dir.path()), "site", "../a\tb\x01/c", true);
  ASSERT_TRUE(odd);
  EXPECT_EQ(odd->parent_path(), utf8_path(dir.path()));
  // The two slashes, the tab and the byte 1 each become an underscore; the leading dots stay but
  // no longer form a path step.
  EXPECT_EQ(path_utf8(odd->filename()), "site_.._a_b__c.txt");
}

}  // namespace
}  // namespace zelphar
