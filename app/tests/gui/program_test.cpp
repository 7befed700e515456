// The program itself, started as a child process without a display.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "os/folders.h"
#include "os/spawn.h"
#include "selftest/self_test_plan.h"
#include "shell/icon.h"
#include "shell/startup.h"
#include "support/temp_dir.h"

namespace zelphar {
namespace {

struct ProgramRun {
  int exit_code = -1;
  std::string err, out;
};

// The program's temporary area goes into the test's folder through the setting file.
void keep_temp_area_in(const std::string& home) {
  std::ofstream(home + "/.zelphar_tmp") << home;
}

// The program with these variables over this process's own; HOME is always among them.
ProgramRun run_program(const std::vector<std::string>& env, const std::string& err_path,
                       const std::vector<std::string>& args = {}) {
  zos::RunOptions options;
  options.settings = env;
  options.settings.push_back("SDL_VIDEODRIVER=offscreen");
  options.settings.push_back("PATH=/usr/bin:/bin");
  options.error_file = err_path;
  const std::string out_path = err_path + ".out";
  options.output_file = out_path;
  // A run that should have ended at once but opened its window is stopped, not waited for.
  options.time_limit = std::chrono::seconds(30);
  ProgramRun run;
  const zos::ProgramRun done = zos::run_program_to_files(ZELPHAR_BINARY, args, options);
  if (!done.started) return run;
  run.exit_code = done.exit_code;
  std::ifstream in(err_path);
  run.err.assign(std::istreambuf_iterator<char>(in), {});
  std::ifstream out(out_path);
  run.out.assign(std::istreambuf_iterator<char>(out), {});
  return run;
}

TEST(Program, SecondInstanceIsRefusedWithoutAWindow) {
  zelphar_test::TempDir home;
  zos::set_environment_variable("HOME", home.path().c_str());
  zos::set_environment_variable("USERPROFILE", std::nullopt);
  std::vector<char*> no_env = {nullptr};
  StartCheck first = check_single_instance(
      environment_has_self_test(no_env.data()));  // this test process is the first instance
  ASSERT_TRUE(first.lock.held());

  keep_temp_area_in(home.path());
  const std::string home_env = "HOME=" + home.path();
  const std::string shot = home.file("shot.png");
  ProgramRun second = run_program({home_env}, home.file("err1.txt"));
  EXPECT_EQ(second.exit_code, 0);
  EXPECT_NE(second.err.find(kAlreadyRunningText), std::string::npos) << second.err;

  // A user's setting still counts as a second instance: no window, no picture.
  ProgramRun with_setting =
      run_program({home_env, "ZELPHAR_MAXEDGES=5000", "ZELPHAR_TILE_POINTS=100000"}, home.file("err2.txt"));
  EXPECT_EQ(with_setting.exit_code, 0);
  EXPECT_NE(with_setting.err.find(kAlreadyRunningText), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(shot));
}

TEST(Program, SelfTestRunsBesideTheFirstAndSavesItsWindow) {
  zelphar_test::TempDir home;
  zos::set_environment_variable("HOME", home.path().c_str());
  zos::set_environment_variable("USERPROFILE", std::nullopt);
  std::vector<char*> no_env = {nullptr};
  StartCheck first = check_single_instance(environment_has_self_test(no_env.data()));
  ASSERT_TRUE(first.lock.held());

  keep_temp_area_in(home.path());
  const std::string shot = home.file("shot.png");
  ProgramRun run = run_program({"HOME=" + home.path(), "ZELPHAR_SHOT=" + shot}, home.file("err.txt"));
  EXPECT_EQ(run.exit_code, 0) << run.err;
  std::ifstream in(shot, std::ios::binary);
  const std::vector<uint8_t> png{std::istreambuf_iterator<char>(in), {}};
  const DecodedImage image = decode_png(png);
  EXPECT_EQ(image.width, 1200u);
  EXPECT_EQ(image.height, 760u);
  ASSERT_FALSE(image.rgba.empty());
  // The empty view's background fills the middle of the window.
  const size_t mid = (380u * 1200 + 600) * 4;
  EXPECT_NEAR(image.rgba[mid + 0], 15, 2);
  EXPECT_NEAR(image.rgba[mid + 1], 18, 2);
  EXPECT_NEAR(image.rgba[mid + 2], 23, 2);
  // Its temporary area was made private in the chosen folder; its own folder is gone.
  EXPECT_TRUE(std::filesystem::is_directory(home.file("zelphar_一時")));
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(home.file("zelphar_一時")), {}), 0);

  // A second run with the same path keeps the first picture and says so.
  ProgramRun again = run_program({"HOME=" + home.path(), "ZELPHAR_SHOT=" + shot}, home.file("err2.txt"));
  EXPECT_EQ(again.exit_code, 0);
  EXPECT_NE(again.err.find("画面保存をやめました（すでにファイルがあります）: " + shot), std::string::npos)
      << again.err;
}

DecodedImage read_png(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  const std::vector<uint8_t> png{std::istreambuf_iterator<char>(in), {}};
  return decode_png(png);
}

std::array<uint8_t, 3> rgb_at(const DecodedImage& image, uint32_t x, uint32_t y) {
  const uint8_t* p = &image.rgba[(static_cast<size_t>(y) * image.width + x) * 4];
  return {p[0], p[1], p[2]};
}

// The docked panels leave their fill to the window's own clear: the program's saved window
// shows each theme's panel fill in the panels and the view's picture between them.
TEST(Program, TheSavedWindowShowsThePanelFillOfEachTheme) {
  for (const bool dark : {false, true}) {
    zelphar_test::TempDir home;
    keep_temp_area_in(home.path());
    std::ofstream(home.file(".zelphar_theme")) << (dark ? "dark" : "light");
    const std::string shot = home.file("shot.png");
    ProgramRun run = run_program({"HOME=" + home.path(), "ZELPHAR_SHOT=" + shot}, home.file("err.txt"));
    EXPECT_EQ(run.exit_code, 0) << run.err;
    const DecodedImage image = read_png(shot);
    ASSERT_EQ(image.width, 1200u);
    ASSERT_EQ(image.height, 760u);
    const std::array<uint8_t, 3> fill =
        dark ? std::array<uint8_t, 3>{45, 47, 51} : std::array<uint8_t, 3>{242, 244, 247};
    // The tab bar's empty middle, the status bar's left margin, the class list's foot.
    EXPECT_EQ(rgb_at(image, 700, 4), fill) << dark;
    EXPECT_EQ(rgb_at(image, 3, 756), fill) << dark;
    EXPECT_EQ(rgb_at(image, 120, 720), fill) << dark;
    const std::array<uint8_t, 3> view = rgb_at(image, 600, 380);
    EXPECT_NEAR(view[0], 15, 2) << dark;
    EXPECT_NEAR(view[2], 23, 2) << dark;
  }
}

// Pixels of the central view (right of the class list, between the panels) that differ
// from its empty background.
size_t lit_view_pixels(const DecodedImage& image) {
  size_t lit = 0;
  for (uint32_t y = 200; y < 600 && y < image.height; ++y) {
    for (uint32_t x = 260; x < 800 && x < image.width; ++x) {
      const uint8_t* p = &image.rgba[(static_cast<size_t>(y) * image.width + x) * 4];
      if (std::abs(p[0] - 15) + std::abs(p[1] - 18) + std::abs(p[2] - 23) > 40) ++lit;
    }
  }
  return lit;
}

std::vector<std::string> folder_entries(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(folder))
    names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// The road of a new user: the program started with a LAS file draws the cloud, and the
// self-test run ends by itself leaving nothing behind but its picture.
TEST(Program, OpensTheFileGivenToItAndDrawsTheCloud) {
  zelphar_test::TempDir home;
  keep_temp_area_in(home.path());
  const std::string las = home.file("scan.las");
  std::filesystem::copy_file(std::string(ZELPHAR_TESTDATA_DIR) + "/las/laspy/simple.las", las);
  const std::string shot = home.file("shot.png");
  ProgramRun run = run_program({"HOME=" + home.path(), "ZELPHAR_SHOT=" + shot, "ZELPHAR_EDL=1"},
                               home.file("err.txt"), {las});
  EXPECT_EQ(run.exit_code, 0) << run.err;
  const DecodedImage image = read_png(shot);
  ASSERT_EQ(image.width, 1200u);
  EXPECT_GT(lit_view_pixels(image), 500u) << "the cloud is not visible";
  EXPECT_EQ(folder_entries(home.file("zelphar_一時")), std::vector<std::string>{});
  EXPECT_EQ(folder_entries(home.path()), (std::vector<std::string>{".zelphar_tmp", "err.txt", "err.txt.out",
                                                                   "scan.las", "shot.png", "zelphar_一時"}));
}

TEST(Program, DamagedFileShowsTheFailureWindowAndDoesNotCrash) {
  zelphar_test::TempDir home;
  keep_temp_area_in(home.path());
  const std::string las = home.file("cut.las");
  {
    std::ifstream in(std::string(ZELPHAR_TESTDATA_DIR) + "/las/laspy/simple.las", std::ios::binary);
    std::string bytes(std::istreambuf_iterator<char>(in), {});
    std::ofstream(las, std::ios::binary) << bytes.substr(0, 600);
  }
  const std::string shot = home.file("shot.png");
  ProgramRun run = run_program({"HOME=" + home.path(), "ZELPHAR_SHOT=" + shot}, home.file("err.txt"), {las});
  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_NE(run.err.find("読み込めませんでした: ファイルの中身が正しくありません"), std::string::npos)
      << run.err;
  const DecodedImage image = read_png(shot);
  ASSERT_EQ(image.width, 1200u);
  EXPECT_LT(lit_view_pixels(image), 40000u);
}

}  // namespace
}  // namespace zelphar
