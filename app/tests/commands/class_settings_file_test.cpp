// The class-settings file: the exact line format, which lines reading skips, names
// cleaned on reading, replacing and removing without following a link, and a writer
// killed mid-way leaving the old file whole.

#include "commands/class_settings_file.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "support/temp_dir.h"
#include "zelphar/utf8.h"

namespace zelphar {
namespace {

namespace fs = std::filesystem;

// Reads in binary mode, so the comparisons see the bytes as stored, with no line-end translation.
// A file that cannot be opened gives an empty string rather than an error.
std::string read_all(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The unnamed stream is destroyed at the end of the statement, which flushes and closes the file
// before the caller goes on.
void write_all(const fs::path& p, const std::string& text) {
  std::ofstream(p, std::ios::binary) << text;
}

TEST(ClassSettingsPath, BesideTheCloudUnlessSwitchedOff) {
  EXPECT_EQ(class_settings_path("/d/survey.las"), "/d/survey.las.分類設定.txt");
  // A path ending in a slash has no file name to build on, so there is no settings path.
  EXPECT_EQ(class_settings_path("/d/"), std::nullopt);
  EXPECT_EQ(cloud_class_settings_path(std::string("/d/a.laz"), false), "/d/a.laz.分類設定.txt");
  EXPECT_EQ(cloud_class_settings_path(std::string("/d/a.laz"), true), std::nullopt);
  EXPECT_EQ(cloud_class_settings_path(std::nullopt, false), std::nullopt);
}

TEST(ClassSettingsFormat, RenamedClassWritesOneExactLineAndResetRemovesTheFile) {
  zelphar_test::TempDir dir;
  const std::string path = path_utf8(utf8_path(dir.path()) / utf8_path("survey.las.分類設定.txt"));
  ClassTable table = default_class_table();
  // A tab separates the fields, so one inside a name would read back as a sixth field. The writer
  // turns it into a space.
  table[2].name = "道路\t面";
  const std::string text = format_class_settings(table, {});
  // Code, red, green, blue and name, with a line feed at the end. Only row 2 differs from the
  // built-in table, so only row 2 is written.
  EXPECT_EQ(text, "2\t40\t90\t220\t道路 面\n");
  ASSERT_TRUE(save_class_settings_file(path, text).ok());
  EXPECT_EQ(read_all(utf8_path(path)), text);

  // With row 2 back at its built-in value there is nothing to record. Saving the resulting empty
  // text removes the file instead of leaving an empty one.
  table[2] = default_class_table()[2];
  EXPECT_EQ(format_class_settings(table, {}), "");
  ASSERT_TRUE(save_class_settings_file(path, "").ok());
  // symlink_status looks at the name itself, so even a dangling link left there would fail the
  // check.
  EXPECT_FALSE(fs::exists(fs::symlink_status(utf8_path(path))));
  EXPECT_TRUE(save_class_settings_file(path, "").ok());  // nothing to remove
}

TEST(ClassSettingsFormat, ListedCodesAreWrittenEvenWithBuiltInRows) {
  const ClassTable table = default_class_table();
  // Given as 40 then 12, but written in ascending order of code.
  const uint8_t listed[] = {40, 12};
  EXPECT_EQ(format_class_settings(table, listed),
            "12\t150\t150\t150\t" + table[12].name + "\n40\t150\t150\t150\t" + table[40].name + "\n");
}

TEST(ClassSettingsRead, MalformedLinesAreSkipped) {
  // The accepted lines mark the edges: a leading plus is allowed, 254 is the highest code, and the
  // name may be empty as long as its tab is there. The refused ones include a missing fifth field,
  // code 255, colour 256, a sign with no digits, a sixth field, a space after the code, and a
  // number too long for any integer type, which must not wrap into range.
  struct Case {
    const char* line;
    bool used;
  } cases[] = {
      {"2\t40\t90\t220\t道路", true},
      {"+7\t+1\t2\t3\tx", true},
      {"254\t0\t0\t0\t", true},
      {"2\t40\t90\t220", false},
      {"255\t1\t2\t3\tx", false},
      {"2\t256\t0\t0\tx", false},
      {"+\t1\t2\t3\tx", false},
      {"2\t+\t2\t3\tx", false},
      {"2\t-1\t2\t3\tx", false},
      {"2\t1\t2\t3\tx\ty", false},
      {"\t1\t2\t3\tx", false},
      {"2 \t1\t2\t3\tx", false},
      {"99999999999999999999999\t1\t2\t3\tx", false},
  };
  for (const Case& c : cases) EXPECT_EQ(read_class_settings_line(c.line).has_value(), c.used) << c.line;

  // Covers a CR LF ending, a bad line between good ones and a last line without a line end. The CR
  // must not end up in the name.
  const auto entries = read_class_settings_text("2\t40\t90\t220\t道路\r\nbad\n12\t1\t2\t3\t十二");
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0], (ClassSettingsEntry{2, Rgb{40, 90, 220}, "道路"}));
  EXPECT_EQ(entries[1], (ClassSettingsEntry{12, Rgb{1, 2, 3}, "十二"}));
}

TEST(ClassSettingsRead, NamesAreCleaned) {
  std::string long_name;
  // The limit counts characters, not bytes: 分 takes three bytes in UTF-8, so the 45 characters are
  // cut to 40, which is 120 bytes.
  for (int i = 0; i < 45; ++i) long_name += "分";
  std::string forty;
  for (int i = 0; i < 40; ++i) forty += "分";
  // Each control character becomes one space, and the two-byte C1 control also gives just one. The
  // stray bytes FF and FE give one replacement character each, while the two bytes of a cut-off
  // sequence share one. The "a\x01" literal is split because a hex escape would otherwise take in
  // the following b.
  struct Case {
    std::string raw, clean;
  } cases[] = {
      {"ok", "ok"},
      {"a\x01"
       "b\x1b[2Jc\x7f",
       "a b [2Jc "},
      {"x\xc2\x85y", "x y"},  // C1 control (NEL)
      {"bad\xff\xfe", "bad\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"\xe5\x88", "\xEF\xBF\xBD"},  // a sequence cut short
      {long_name, forty},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(clean_class_name(c.raw), c.clean);
    // The same raw name also goes through the line reader, which shows that reading applies the
    // cleaning itself.
    const auto e = read_class_settings_line("3\t1\t1\t1\t" + c.raw);
    ASSERT_TRUE(e);
    EXPECT_EQ(e->name, c.clean);
  }
}

TEST(ClassSettingsRead, ApplyingNamesRowsAndListsCodesWithoutPoints) {
  ClassTable table = default_class_table();
  std::vector<uint8_t> listed = {30};
  const std::pair<uint8_t, uint64_t> counts[] = {{2, 10}, {13, 4}};
  // Only 12 should join the list. Codes 2 and 13 have points, 30 is listed already, and 5 and 19
  // stay out although they have none. The second entry for 12 must not list it twice.
  const ClassSettingsEntry entries[] = {
      {2, {1, 2, 3}, "地面X"},   {5, {0, 0, 0}, "五"},    {19, {9, 9, 9}, "要"},  {12, {4, 5, 6}, "十二"},
      {13, {7, 7, 7}, "点あり"}, {12, {4, 5, 6}, "十二"}, {30, {1, 1, 1}, "三十"}};
  apply_class_settings(entries, table, counts, listed);
  EXPECT_EQ(table[2].name, "地面X");
  EXPECT_EQ(table[2].colour, (Rgb{1, 2, 3}));
  EXPECT_EQ(table[12].name, "十二");
  // New codes go after those already listed; the list is not sorted.
  EXPECT_EQ(listed, (std::vector<uint8_t>{30, 12}));
}

TEST(ClassSettingsWrite, ALinkAtTheNameIsReplacedNeverWrittenThrough) {
  zelphar_test::TempDir dir;
  const fs::path target = utf8_path(dir.path()) / "elsewhere.txt";
  const fs::path path = utf8_path(dir.path()) / utf8_path("a.las.分類設定.txt");
  write_all(target, "keep");
  // Creating a link can fail for lack of support or rights, in which case there is nothing to
  // test.
  if (!zos_test::make_link(path_utf8(target), path_utf8(path), false))
    GTEST_SKIP() << "no symbolic links here";
  ASSERT_TRUE(save_class_settings_file(path_utf8(path), "2\t1\t2\t3\tx\n").ok());
  // Writing through the link would have changed this text. The save has to put a new file at the
  // name instead.
  EXPECT_EQ(read_all(target), "keep");
  EXPECT_FALSE(fs::is_symlink(fs::symlink_status(path)));
  EXPECT_EQ(read_all(path), "2\t1\t2\t3\tx\n");

  // The first half left a regular file at the name, which must go before a link can be made there
  // again.
  fs::remove(path);
  ASSERT_TRUE(zos_test::make_link(path_utf8(target), path_utf8(path), false));
  // Empty text means removal, and here that must take away the link and not the file it points to.
  ASSERT_TRUE(save_class_settings_file(path_utf8(path), "").ok());
  EXPECT_FALSE(fs::exists(fs::symlink_status(path)));
  EXPECT_EQ(read_all(target), "keep");
}

TEST(ClassSettingsWrite, AFolderAtTheNameIsLeftAlone) {
  zelphar_test::TempDir dir;
  const fs::path path = utf8_path(dir.path()) / utf8_path("a.las.分類設定.txt");
  fs::create_directory(path);
  // Text cannot replace a folder, so that save fails. Saving empty text reports success but leaves
  // the folder in place.
  EXPECT_FALSE(save_class_settings_file(path_utf8(path), "2\t1\t2\t3\tx\n").ok());
  EXPECT_TRUE(save_class_settings_file(path_utf8(path), "").ok());
  EXPECT_TRUE(fs::is_directory(path));
  // The single entry counted is the folder itself.
  EXPECT_EQ(std::distance(fs::directory_iterator(utf8_path(dir.path())), fs::directory_iterator()),
            1);  // no temporary left
}

// The child half of the kill test: replaces the file again and again until killed.
constexpr const char* kChildVariable = "ZELPHAR_TEST_CLASS_SETTINGS_WRITER";
// 8 << 20 is 8 MiB, large enough that a kill is likely to land while a save is under way.
constexpr size_t kBigFile = 8 << 20;

// Does its work only when the parent test sets the environment variable to the path. In an
// ordinary run it skips at once.
TEST(ClassSettingsWriteChild, RewritesUntilKilled) {
  const char* path = std::getenv(kChildVariable);
  if (!path) GTEST_SKIP() << "run by ClassSettingsWrite.KilledWriterLeavesAWholeFile";
  // Each round fills the file with one letter, a to z in turn, so bytes from two different rounds
  // can be told apart.
  for (int round = 0; round < 100000; ++round)
    (void)save_class_settings_file(path, std::string(kBigFile, static_cast<char>('a' + round % 26)));
}

TEST(ClassSettingsWrite, KilledWriterLeavesAWholeFile) {
  const fs::path self = "/proc/self/exe";
  if (!fs::exists(self) || std::system("command -v timeout >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "needs /proc and timeout";
  zelphar_test::TempDir dir;
  const fs::path path = utf8_path(dir.path()) / utf8_path("a.las.分類設定.txt");
  const std::string old_text(kBigFile, 'O');
  // The capital O is never written by the child, so the old content remains recognisable if no
  // save finishes before the kill.
  write_all(path, old_text);
  // KILL cannot be caught, so the child gets no chance to tidy up or finish a write. The variable
  // is set for this one command only, and the paths are quoted for the shell.
  const std::string command = std::string(kChildVariable) + "='" + path.string() + "' timeout -s KILL 0.4 '" +
                              fs::read_symlink(self).string() +
                              "' --gtest_filter=ClassSettingsWriteChild.* >/dev/null 2>&1";
  (void)std::system(command.c_str());
  const std::string now = read_all(path);
  // A truncated file fails on its size; a file mixing two rounds fails below, where every byte
  // must equal the first.
  ASSERT_EQ(now.size(), kBigFile);
  EXPECT_EQ(now.find_first_not_of(now[0]), std::string::npos) << "a mixed file";
}

}  // namespace
}  // namespace zelphar
