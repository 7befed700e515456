/*
 * Checks that file names get one underscore for each forbidden or control character, even one of
 * two bytes, and that shortening a name does not split an intact UTF-8 character.
 */
#include "zelphar/names.h"

#include <gtest/gtest.h>

namespace zelphar {
namespace {

TEST(Names, SanitizeFileNameReplacesForbiddenAndControlCharacters) {
  struct Case {
    std::string in, out;
  };
  const Case cases[] = {
      {"建物/屋根:1", "建物_屋根_1"},
      {R"(a\b*c?d"e<f>g|h)", "a_b_c_d_e_f_g_h"},
      {std::string("tab\there\nnul") + '\0' + "end", "tab_here_nul_end"},
      {"del\x7f", "del_"},
      {"c1\xc2\x85x", "c1_x"},               // NEL, a C1 control
      {"nbsp\xc2\xa0ok", "nbsp\xc2\xa0ok"},  // U+00A0 is no control
      {"地面(2)", "地面(2)"},
  };
  for (const Case& c : cases) EXPECT_EQ(sanitize_file_name(c.in), c.out) << c.in;
}

TEST(Names, TakeCharsCountsCharactersNotBytes) {
  std::string name;
  for (int i = 0; i < 45; ++i) name += "点";
  // Each of these characters takes three bytes, so 40 of them make 120.
  const std::string cut = take_chars(name, 40);
  EXPECT_EQ(cut.size(), 120u);
  EXPECT_EQ(take_chars("abc", 10), "abc");
  EXPECT_EQ(take_chars("a\xe7\x82", 2), "a\xe7") << "a broken sequence counts byte by byte";
}

}  // namespace
}  // namespace zelphar
