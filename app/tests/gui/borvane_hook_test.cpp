// ZELPHAR_BORVANE in the program itself, started as a child process without a display:
// the parcel overlay's line once the cloud is in, and a bounded wait when none comes.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "os/folders.h"
#include "os/spawn.h"
#include "selftest/parcel_self_test.h"
#include "selftest/self_test_exit.h"
#include "support/temp_dir.h"
#include "zelphar/plane_zone.h"
#include "zelphar/save.h"
#include "zelphar/text_format.h"

namespace zelphar {
namespace {

namespace fs = std::filesystem;

// Longitude and latitude in degrees of the parcel's first corner. The cloud's position and the
// cell file's name in the second test both follow from this point, so they must move together.
constexpr double kLon = 139.7599, kLat = 35.6899;

struct HookRun {
  int exit_code = -1;
  std::string out, err;
};

// Binary mode keeps the bytes as written, so the exact comparisons below see real line ends. A
// file that can't be opened reads as an empty string.
std::string read_text(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// Runs the program to its end with the scratch folder as HOME, so files a test puts in `home`
// beforehand are there for the child. `env` is taken by value because the fixed settings are
// appended to it.
HookRun run_zelphar(const zelphar_test::TempDir& home, std::vector<std::string> env,
                    const std::vector<std::string>& args = {}) {
  zos::RunOptions options;
  options.settings = std::move(env);
  options.settings.push_back("HOME=" + home.path());
  options.settings.push_back("SDL_VIDEODRIVER=offscreen");
  options.settings.push_back("PATH=/usr/bin:/bin");
  options.output_file = home.file("out.txt");
  options.error_file = home.file("err.txt");
  options.time_limit = std::chrono::seconds(120);
  // The unnamed stream closes at the end of this statement, so the marker is on disk before the
  // child starts.
  std::ofstream(home.file(".zelphar_tmp")) << home.path();
  const zos::ProgramRun done = zos::run_program_to_files(ZELPHAR_BINARY, args, options);
  return {done.exit_code, read_text(home.file("out.txt")), read_text(home.file("err.txt"))};
}

TEST(ParcelHook, WithoutACloudItGivesUpWithAFailure) {
  zelphar_test::TempDir home;
  const HookRun run = run_zelphar(home, {"ZELPHAR_BORVANE=1", "ZELPHAR_SHOT=" + home.file("shot.png")});
  EXPECT_EQ(run.exit_code, kSelfTestFailedExit) << run.err;
  EXPECT_NE(run.err.find(kParcelTestGaveUpText), std::string::npos) << run.err;
}

TEST(ParcelHook, PrintsTheOverlaysMessageOnceTheCloudIsIn) {
  zelphar_test::TempDir home;
  std::ofstream(home.file(".zelphar_crs")) << "9";
  // Longitude goes in before latitude; zone 9 matches the number written to .zelphar_crs above and
  // the 9系 in the expected line.
  const auto c = latlon_to_plane(9, kLon, kLat);
  ASSERT_TRUE(c);
  std::vector<Vec3f> positions;
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 40; ++x) positions.push_back({static_cast<float>(x), static_cast<float>(y), 1});
  const std::string las = home.file("site.las");
  // Easting comes first in the origin. The grid runs from 0 to 39, so taking off 20 spreads the
  // cloud from 20 below to 19 above the parcel's corner on both axes.
  ASSERT_TRUE(save_las_from_memory(las, {c->y_east - 20, c->x_north - 20, 0}, positions,
                                   std::vector<uint8_t>(positions.size(), 2), nullptr, nullptr, no_progress())
                  .ok());
  const std::string data = home.file("borvane");
  fs::create_directories(data + "/cells");
  // In degrees: about 11 m north and 9 m east at this latitude, so the parcel lies within the
  // cloud's extent.
  const double s = 0.0001;
  // The name is the corner's degrees times 100, rounded down: 139.7599 gives 13975 and 35.6899
  // gives 3568. The ring repeats its first point to close, and makes the one parcel and one line
  // the message counts.
  std::ofstream(data + "/cells/13975_3568.json")
      << format_text(R"([{"g":[[[{},{}],[{},{}],[{},{}],[{},{}],[{},{}]]],"p":{"地番":"1"}}])", kLon, kLat,
                     kLon + s, kLat, kLon + s, kLat + s, kLon, kLat + s, kLon, kLat);

  const HookRun run = run_zelphar(
      home, {"ZELPHAR_BORVANE=1", "ZELPHAR_BORVANE_DIR=" + data, "ZELPHAR_SHOT=" + home.file("shot.png")},
      {las});
  EXPECT_EQ(run.exit_code, 0) << run.err;
  // The whole of standard output is compared, so any extra print from the program fails the test
  // too.
  EXPECT_EQ(run.out,
            "Borvaneの筆界を重ねました: 1筆（線 "
            "1本）。点群の座標系は9系です（筆界と座標系が違うと、重なりません）\n");
  EXPECT_TRUE(fs::exists(home.file("shot.png"))) << "the picture waited for the parcels";

  // Without Borvane's data the failure is the line.
  const HookRun missing = run_zelphar(
      home,
      {"ZELPHAR_BORVANE=1", "ZELPHAR_BORVANE_DIR=" + home.file("none"), "ZELPHAR_SHOT=" + home.file("2.png")},
      {las});
  EXPECT_EQ(missing.out,
            "筆界: Borvaneの筆界データが見つかりません。Borvane（ローカル版）をインストールしてください\n");
}

}  // namespace
}  // namespace zelphar
