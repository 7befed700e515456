#include "zelphar/text_format.h"

#include <gtest/gtest.h>

#include <utility>

namespace zelphar {
namespace {

TEST(TextFormat, GroupedAndTenThousands) {
  const std::pair<uint64_t, const char*> grouped_cases[] = {{0, "0"},
                                                            {999, "999"},
                                                            {1000, "1,000"},
                                                            {100'000, "100,000"},
                                                            {20'000'000, "20,000,000"},
                                                            {1'000'000'000'000, "1,000,000,000,000"}};
  for (const auto& [v, text] : grouped_cases) EXPECT_EQ(grouped(v), text) << v;
  EXPECT_EQ(in_man(200'000), "20万");
  EXPECT_EQ(in_man(2'000'000), "200万");
  EXPECT_EQ(in_man(12'345), "12,345");  // not a whole number of 万
  EXPECT_EQ(in_man(5000), "5,000");
  EXPECT_EQ(format_text("{}〜{}個", 3, grouped(64)), "3〜64個");
}

}  // namespace
}  // namespace zelphar
