/*
 * Checks that saved screenshots decode to the same pixels and that refused saves leave existing
 * files alone. save_screenshot_file returns nothing on success and otherwise a line for the user,
 * so the tests look for an empty optional or for the start of the message. Each saving test works
 * in its own temporary folder.
 */
#include "view/screenshot.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "os/private_folder.h"
#include "shell/icon.h"
#include "support/temp_dir.h"

namespace zelphar {
namespace {

// Binary mode keeps the bytes free of newline translation. A file that cannot be opened reads as
// an empty vector.
std::vector<uint8_t> read_all(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

TEST(Screenshot, WritesPngThatDecodesToThePixels) {
  zelphar_test::TempDir dir;
  const std::vector<uint8_t> rgba = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0,  255, 255, 9,  9,  9,  128,
                                     1,   2, 3, 4,   5, 6,   7, 8,   9, 10, 11,  12,  13, 14, 15, 16};
  const std::string path = dir.file("shot.png");
  EXPECT_EQ(save_screenshot_file(path, 4, 2, rgba), std::nullopt);
  const DecodedImage back = decode_png(read_all(path));
  EXPECT_EQ(back.width, 4u);
  EXPECT_EQ(back.height, 2u);
  EXPECT_EQ(back.rgba, rgba);
  // Nothing but the picture is left in the folder.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
}

TEST(Screenshot, WindowSizedPictureSurvivesTheRoundTrip) {
  // Rows filtered against the ones above: smooth areas, hard edges, noise and alpha.
  zelphar_test::TempDir dir;
  const uint32_t w = 1200, h = 37;
  std::vector<uint8_t> rgba(static_cast<size_t>(w) * h * 4);
  uint32_t s = 7;
  for (size_t i = 0; i < rgba.size(); ++i) {
    s = s * 1664525u + 1013904223u;
    // Four bytes make a pixel, so i / 4 is the pixel index, and its remainder and quotient by w
    // are the column and row. Columns below 400 hold a gradient, those below 800 noise, and the
    // rest rows of 0 and 255 in turn.
    const size_t x = (i / 4) % w, y = i / 4 / w;
    rgba[i] = x < 400 ? static_cast<uint8_t>(x + y) : x < 800 ? static_cast<uint8_t>(s >> 24) : 255 * (y % 2);
  }
  const std::string path = dir.file("wide.png");
  EXPECT_EQ(save_screenshot_file(path, w, h, rgba), std::nullopt);
  const DecodedImage back = decode_png(read_all(path));
  EXPECT_EQ(back.width, w);
  EXPECT_EQ(back.height, h);
  EXPECT_TRUE(back.rgba == rgba);
}

TEST(Screenshot, NeverReplacesAndRefusesOtherFormats) {
  zelphar_test::TempDir dir;
  const std::vector<uint8_t> px(4 * 4, 200);
  const std::string existing = dir.file("old.png");
  // The temporary stream closes at the end of this statement, so the four bytes are on disk before
  // the save is tried.
  std::ofstream(existing) << "keep";
  auto line = save_screenshot_file(existing, 2, 2, px);
  // The message is dereferenced next, so an empty optional has to end the test here.
  ASSERT_TRUE(line);
  EXPECT_EQ(*line, "画面保存をやめました（すでにファイルがあります）: " + existing);
  EXPECT_EQ(read_all(existing).size(), 4u);

  const std::string folder = dir.file("folder.png");
  ASSERT_TRUE(zos::create_private_folder(folder));
  line = save_screenshot_file(folder, 2, 2, px);
  ASSERT_TRUE(line);
  // rfind with position 0 can match only at the start, which makes it a prefix test. A folder at
  // the path gets the same opening words as an existing file.
  EXPECT_EQ(line->rfind("画面保存をやめました", 0), 0u);

  const std::string jpg = dir.file("shot.jpg");
  line = save_screenshot_file(jpg, 2, 2, px);
  ASSERT_TRUE(line);
  EXPECT_EQ(line->rfind("画面を保存できませんでした: ", 0), 0u);
  EXPECT_FALSE(std::filesystem::exists(jpg));

  line = save_screenshot_file(dir.file("no/folder/shot.png"), 2, 2, px);
  ASSERT_TRUE(line);
  EXPECT_EQ(line->rfind("画面を保存できませんでした: ", 0), 0u);
}

TEST(WindowIcon, EmbeddedPngDecodesTo512Square) {
  const DecodedImage icon = decode_png(icon_png());
  EXPECT_EQ(icon.width, 512u);
  EXPECT_EQ(icon.height, 512u);
  EXPECT_EQ(icon.rgba.size(), 512u * 512 * 4);
  // Input that is not a PNG gives an empty pixel list and no exception.
  const std::vector<uint8_t> junk = {1, 2, 3};
  EXPECT_TRUE(decode_png(junk).rgba.empty());
}

}  // namespace
}  // namespace zelphar
