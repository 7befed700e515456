// The column dialog's sample lines: a Shift_JIS file reads as Japanese, not as "?".

#include <gtest/gtest.h>

#include "dialogs/text_columns_logic.h"

namespace zelphar {
namespace {

TEST(TextPreview, ShiftJisLinesAreDecodedAndSplitAgain) {
  TextPreview p;
  p.delimiter = TxtDelimiter::Comma;
  p.lines = {"\x93\x5f\x31,10.5,20.5", "plain,1,2"};  // 点1 in Shift_JIS
  p.fields = {{"\x93\x5f\x31", "10.5", "20.5"}, {"plain", "1", "2"}};
  const TextPreview r = readable_text_preview(p);
  EXPECT_EQ(r.lines[0], "点1,10.5,20.5");
  ASSERT_EQ(r.fields.size(), 2u);
  EXPECT_EQ(r.fields[0], (std::vector<std::string>{"点1", "10.5", "20.5"}));
  EXPECT_EQ(r.fields[1], (std::vector<std::string>{"plain", "1", "2"}));
  TextPreview utf8 = p;
  utf8.lines = {"点1,1,2"};
  utf8.fields = {{"点1", "1", "2"}};
  EXPECT_EQ(readable_text_preview(utf8).fields, utf8.fields);
}

}  // namespace
}  // namespace zelphar
