#include "shell/fonts.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "os/folders.h"
#include "os/path_text.h"
#include "support/temp_dir.h"

namespace zelphar {
namespace {

TEST(FontChoice, FirstUsableCandidateWins) {
  zelphar_test::TempDir dir;
  const std::string yu = dir.file("YuGothM.ttc"), meiryo = dir.file("meiryo.ttc"),
                    missing = dir.file("none.ttc");
  zos_test::write_text(meiryo, "meiryo-data");
  const std::vector<std::string> list = {missing, yu, meiryo};

  zos_test::write_text(yu, "");  // empty: skipped
  auto font = find_font_file(list);
  ASSERT_TRUE(font);
  EXPECT_EQ(font->path, meiryo);
  EXPECT_EQ(std::string(font->data.begin(), font->data.end()), "meiryo-data");

  zos_test::write_text(yu, "yu");
  font = find_font_file(list);
  ASSERT_TRUE(font);
  EXPECT_EQ(font->path, yu);

  // Larger than 100 MiB (a sparse file): skipped without being read.
  std::filesystem::resize_file(zos::fs_path(yu), kMaxFontFileBytes + 1);
  EXPECT_EQ(find_font_file(list)->path, meiryo);
  std::filesystem::resize_file(zos::fs_path(yu), kMaxFontFileBytes);  // exactly the limit is fine
  EXPECT_EQ(find_font_file(list)->path, yu);

  // A folder under a candidate's name is not a font.
  const std::vector<std::string> folder_only = {dir.path()};
  EXPECT_FALSE(find_font_file(folder_only));
  EXPECT_FALSE(find_font_file(std::vector<std::string>{missing}));
}

TEST(FontChoice, ShippedFontsFirstThenLinuxAfterTheOtherSystems) {
  const std::vector<std::string> bare = font_candidates_for(std::nullopt);
  ASSERT_GE(bare.size(), 7u);
  EXPECT_EQ(bare[3], "C:\\Windows\\Fonts\\YuGothM.ttc");
  EXPECT_EQ(bare[6], "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc");

  zelphar_test::TempDir dir;
  const std::vector<std::string> list = font_candidates_for(dir.path());
  ASSERT_EQ(list.size(), bare.size() + 2);
  const std::string shipped = zos::join_path(dir.path(), kShippedFontFolder);
  EXPECT_EQ(list[0], zos::join_path(shipped, "NotoSansCJK-Regular.ttc"));
  EXPECT_EQ(list[1], zos::join_path(shipped, "ipaexg.ttf"));
  EXPECT_EQ(std::vector<std::string>(list.begin() + 2, list.end()), bare);
  // The program's own folder comes from the system, not from the current folder.
  EXPECT_EQ(font_candidates().size(), list.size());
  EXPECT_TRUE(zos::is_absolute_path(font_candidates()[0]));
}

}  // namespace
}  // namespace zelphar
