// The file dialogs against a fake zenity put first on PATH.

#include "dialogs/file_dialog.h"

#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/stat.h>
#endif

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace zdialogs {
namespace {

#ifdef _WIN32
TEST(FakeZenity, OutcomesFollowTheExitCodeAndOutput) {
  GTEST_SKIP() << "zenity is the POSIX side's dialog; the system's own dialogs of Windows need a user";
}
#else

class FakeZenity : public testing::Test {
 protected:
  void SetUp() override {
    std::string tmpl = testing::TempDir() + "zenity_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
    dir_ = tmpl;
    old_path_ = std::getenv("PATH") ? std::getenv("PATH") : "";
    setenv("PATH", (dir_ + ":" + old_path_).c_str(), 1);
  }
  void TearDown() override {
    setenv("PATH", old_path_.c_str(), 1);
    std::filesystem::remove_all(dir_);
  }
  // The fake writes every argument on its own line into args.txt, then runs `tail`.
  void install(const std::string& tail) {
    const std::string script = dir_ + "/zenity";
    std::ofstream(script) << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" << dir_
                          << "/args.txt'\n"
                          << tail << "\n";
    chmod(script.c_str(), 0700);
  }
  std::string recorded() const {
    std::ifstream in(dir_ + "/args.txt");
    return {std::istreambuf_iterator<char>(in), {}};
  }
  std::string dir_, old_path_;
};

TEST_F(FakeZenity, OutcomesFollowTheExitCodeAndOutput) {
  struct Case {
    const char* tail;
    DialogStatus status;
    const char* path;
  };
  const Case cases[] = {
      {"printf '/data/点群 a.las\\n'; exit 0", DialogStatus::Chosen, "/data/点群 a.las"},
      {"exit 1", DialogStatus::Cancelled, ""},
      {"exit 5", DialogStatus::Failed, ""},
      {"exit 0", DialogStatus::Failed, ""},  // success without a path
      {"kill -9 $$", DialogStatus::Failed, ""},
  };
  for (const Case& c : cases) {
    install(c.tail);
    FileDialogOptions o;
    o.title = "開く";
    const DialogResult r = choose_file_to_open(o);
    EXPECT_EQ(r.status, c.status) << c.tail;
    EXPECT_EQ(r.path, c.path) << c.tail;
    if (c.status == DialogStatus::Failed) {
      EXPECT_FALSE(r.error.empty()) << c.tail;
    }
  }
}

TEST_F(FakeZenity, HostileTextsStaySingleArguments) {
  install("exit 1");
  const std::string marker = dir_ + "/pwned";
  FileDialogOptions o;
  o.title = "a; touch " + marker + " `touch " + marker + "` $(touch " + marker + ")";
  o.folder = "/tmp/with space";
  o.default_name = "名前 '\"; rm -rf x.las";
  o.filters = {{"LAS/LAZ 点群", {"*.las", "*.laz"}}, {"テキスト", {"*.txt"}}};
  EXPECT_EQ(choose_file_to_save(o).status, DialogStatus::Cancelled);
  EXPECT_FALSE(std::filesystem::exists(marker));
  EXPECT_EQ(recorded(), "--file-selection\n--save\n--confirm-overwrite\n--title=" + o.title +
                            "\n--filename=/tmp/with space/名前 '\"; rm -rf x.las\n"
                            "--file-filter=LAS/LAZ 点群 | *.las *.laz\n--file-filter=テキスト | *.txt\n");
}

TEST_F(FakeZenity, FolderDialogTakesNoFilters) {
  install("printf '/out\\n'");
  FileDialogOptions o;
  o.title = "書き出し先";
  o.filters = {{"x", {"*.x"}}};
  o.folder = "/home";
  const DialogResult r = choose_folder(o);
  EXPECT_EQ(r.status, DialogStatus::Chosen);
  EXPECT_EQ(r.path, "/out");
  EXPECT_EQ(recorded(), "--file-selection\n--directory\n--title=書き出し先\n--filename=/home/\n");
}

TEST_F(FakeZenity, DialogsWithoutATitleAreNamedForWhatTheyDoAndSpeakJapanese) {
  install("printf '%s\\n' \"$LANGUAGE\" > '" + dir_ + "/language.txt'; exit 1");
  setenv("LANGUAGE", "en_GB:en", 1);
  const std::pair<DialogResult (*)(const FileDialogOptions&), const char*> cases[] = {
      {choose_file_to_open, "--title=開く"},
      {choose_file_to_save, "--title=名前を付けて保存"},
      {choose_folder, "--title=フォルダーの選択"},
  };
  for (const auto& [choose, title] : cases) {
    EXPECT_EQ(choose({}).status, DialogStatus::Cancelled) << title;
    EXPECT_NE(recorded().find(std::string("\n") + title + "\n"), std::string::npos) << recorded();
    std::ifstream in(dir_ + "/language.txt");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "ja\n") << title;
  }
  // The program's own environment is left as it was.
  EXPECT_STREQ(std::getenv("LANGUAGE"), "en_GB:en");
  unsetenv("LANGUAGE");
}

#endif

TEST(FileDialog, MissingProgramIsAFailureNotACancel) {
  const DialogResult r = run_dialog_program("zelphar-no-such-dialog-program", {});
  EXPECT_EQ(r.status, DialogStatus::Failed);
  EXPECT_NE(r.error.find("zenity"), std::string::npos);
}

}  // namespace
}  // namespace zdialogs
