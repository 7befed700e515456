#include "shell/fonts.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>

#include "support/temp_dir.h"

namespace zelphar {
namespace {

TEST(FontChoice, FirstUsableCandidateWins) {
  zelphar_test::TempDir dir;
  const std::string yu = dir.file("YuGothM.ttc"), meiryo = dir.file("meiryo.ttc"),
                    missing = dir.file("none.ttc");
  std::ofstream(meiryo) << "meiryo-data";
  const std::vector<std::string> list = {missing, yu, meiryo};

  std::ofstream(yu) << "";  // empty: skipped
  auto font = find_font_file(list);
  ASSERT_TRUE(font);
  EXPECT_EQ(font->path, meiryo);
  EXPECT_EQ(std::string(font->data.begin(), font->data.end()), "meiryo-data");

  std::ofstream(yu) << "yu";
  font = find_font_file(list);
  ASSERT_TRUE(font);
  EXPECT_EQ(font->path, yu);

  // Larger than 100 MiB (a sparse file): skipped without being read.
  ASSERT_EQ(truncate(yu.c_str(), static_cast<off_t>(kMaxFontFileBytes + 1)), 0);
  EXPECT_EQ(find_font_file(list)->path, meiryo);
  ASSERT_EQ(truncate(yu.c_str(), static_cast<off_t>(kMaxFontFileBytes)), 0);  // exactly the limit is fine
  EXPECT_EQ(find_font_file(list)->path, yu);

  // A folder under a candidate's name is not a font.
  const std::vector<std::string> folder_only = {dir.path()};
  EXPECT_FALSE(find_font_file(folder_only));
  EXPECT_FALSE(find_font_file(std::vector<std::string>{missing}));
}

TEST(FontChoice, LinuxFontsComeAfterTheOtherSystems) {
  const auto& list = font_candidates();
  ASSERT_GE(list.size(), 7u);
  EXPECT_EQ(list[3], "C:\\Windows\\Fonts\\YuGothM.ttc");
  EXPECT_EQ(list[6], "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc");
}

}  // namespace
}  // namespace zelphar
