// The documents shipped beside the program: made by the build from the Debian copyright
// files and the manual's Markdown, and opened from the help window through the desktop's
// opener (a fake xdg-open here), never through a shell.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "dialogs/documents_logic.h"
#include "gui/program_steps.h"
#include "os/folders.h"
#include "os/spawn.h"

namespace zelphar {
namespace {

namespace fs = std::filesystem;

// The first test reads the built documents straight from the program's folder and compares them
// with their sources; the second runs the program and records what it hands to the desktop's
// opener. Both allow for a build without the manual, but the terms and the notices must be there.
// This helper resolves a path against the running executable's folder, so the result does not
// depend on the working directory.
std::string beside_program(const std::string& relative) {
  return zos::join_path(zos::executable_folder().value_or(""), relative);
}

std::string licence_file(const char* name) {
  return zos::join_path(beside_program(kLicenceFolderName), name);
}

// Only these two folders are looked at, not PATH.
bool pandoc_installed() {
  for (const char* dir : {"/usr/bin", "/usr/local/bin"})
    if (fs::exists(fs::path(dir) / "pandoc")) return true;
  return false;
}

TEST(ShippedDocumentsBuilt, TheNoticesCarryTheDebianCopyrightOfEveryPart) {
  const std::string notices = read_all(licence_file(kNoticesFileName));
  ASSERT_FALSE(notices.empty());
  // Linked by the program, and built into it.
  for (const char* package : {"libsdl2-2.0-0", "libtiff6", "libtbb12", "zlib1g", "libepoxy0", "libstb0",
                              "libc6", "libimgui-dev", "libcgal-dev", "fonts-materialdesignicons-webfont"}) {
    const std::string copyright = read_all(std::string("/usr/share/doc/") + package + "/copyright");
    ASSERT_FALSE(copyright.empty()) << package;
    EXPECT_NE(notices.find(copyright), std::string::npos) << package << "'s copyright file, whole";
  }
  // rfind from position 0 can match only at the start, so this is a test for the opening words.
  EXPECT_EQ(read_all(licence_file(kTermsFileName)).rfind("Zelphar 利用規約", 0), 0u);

  const std::string manual = read_all(beside_program("説明書.docx"));
  // The skip needs both conditions: with pandoc installed, a missing manual is a failure. The
  // checks on the notices above have already run by then.
  if (!pandoc_installed() && manual.empty()) GTEST_SKIP() << "no pandoc: the build makes no manual";
  ASSERT_GT(manual.size(), 4u);
  EXPECT_EQ(manual.substr(0, 4), std::string("PK\x03\x04", 4)) << "a Word document is a ZIP archive";
  // A ZIP stores entry names uncompressed, so the name can be found in the raw bytes.
  EXPECT_NE(manual.find("word/document.xml"), std::string::npos);
  // Read back by pandoc as text: every topic the manual must cover is a heading.
  const zos::ProgramRun text = zos::run_program(
      "pandoc", {"--from", "docx", "--to", "plain", beside_program("説明書.docx")}, 1u << 20);
  ASSERT_EQ(text.exit_code, 0) << text.error;
  for (const char* heading : {"点群を開く", "表示", "分類", "三角網（TIN）", "点密度", "重ねる図",
                              "作業ファイル（.tqk）", "自己テストの変数", "ZELPHAR_BORVANE", "ZELPHAR_SHOT"})
    EXPECT_NE(text.output.find(heading), std::string::npos) << heading;
}

class HelpDocuments : public ProgramRun {
 protected:
  void SetUp() override {
    ProgramRun::SetUp();
    ASSERT_TRUE(write_slope_las(las, 20, {1000, 2000, 0}));
    const std::string opener = home.file("xdg-open");
    // The script appends, so the clicks add up in one file. Each argument gets its own line, so a
    // path split at a space would show as extra lines.
    std::ofstream(opener) << "#!/bin/sh\nfor a in \"$@\"; do echo \"$a\"; done >> '" << opened << "'\n";
    fs::permissions(opener, fs::perms::owner_all);
  }
  const std::string opened = home.file("opened.txt");
};

TEST_F(HelpDocuments, EachButtonOpensItsDocumentWithTheDesktopsOpener) {
  const ShippedDocuments found = shipped_documents();
  ASSERT_TRUE(found.terms && found.notices);
  std::vector<std::string> expected{*found.terms, *found.notices};
  std::vector<Step> steps{click("##top_panel", "ヘルプ"), click("###message_window", "利用規約を開く"),
                          click("###message_window", "著作権表示を開く")};
  // The manual's button is clicked only if the manual was found, and the expected list grows with
  // it: three lines with a manual, two without.
  if (found.manual) {
    steps.push_back(click("###message_window", "説明書を開く"));
    expected.push_back(*found.manual);
  }
  // The opener is a separate process that may finish after the click, so the step waits until
  // there are as many line ends as expected paths.
  steps.push_back(until([&](const AppState&) {
    const std::string text = read_all(opened);
    return std::count(text.begin(), text.end(), '\n') == static_cast<std::ptrdiff_t>(expected.size());
  }));
  run(ToolTab::View, steps);
  std::string lines;
  for (const std::string& e : expected) lines += e + "\n";
  // The comparison is of the whole text, so the order of the clicks counts too.
  EXPECT_EQ(read_all(opened), lines) << "one argument each, the path as it is";
}

}  // namespace
}  // namespace zelphar
