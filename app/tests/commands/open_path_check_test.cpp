// The open command's path checks: each problem found before any dialog, in Japanese.

#include "commands/open_path_check.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "support/temp_dir.h"

namespace zelphar {
namespace {

// Gives open_path_problem a missing file, a folder, a DWG drawing, a readable LAS file and the
// same file with its permissions removed, and compares how each text begins; an empty result means
// the path may be opened.
TEST(OpenPathCheck, EachProblemHasItsOwnJapaneseText) {
  zelphar_test::TempDir dir;
  const std::string las = dir.file("a.las"), dwg = dir.file("plan.DWG"), missing = dir.file("none.las");
  std::ofstream(las) << "x";
  std::ofstream(dwg) << "x";
  struct Case {
    std::string path;
    const char* starts;
  };
  for (const Case& c :
       {Case{missing, "ファイルが見つかりません: "}, Case{dir.path(), "フォルダは開けません。"},
        Case{dwg, "DWG形式には対応していません。"}}) {
    const std::optional<std::string> problem = open_path_problem(c.path);
    ASSERT_TRUE(problem) << c.path;
    EXPECT_TRUE(problem->starts_with(c.starts)) << *problem;
  }
  EXPECT_FALSE(open_path_problem(las));
  std::filesystem::permissions(las, std::filesystem::perms::none);
  // Some accounts, root for one, can read a file whatever its permissions, so it is tried first
  // and the last check is skipped if it still opens.
  if (std::ifstream(las)) GTEST_SKIP() << "the test runs with rights that read any file";
  const std::optional<std::string> unreadable = open_path_problem(las);
  ASSERT_TRUE(unreadable);
  EXPECT_TRUE(unreadable->starts_with("ファイルを読めません（")) << *unreadable;
}

}  // namespace
}  // namespace zelphar
