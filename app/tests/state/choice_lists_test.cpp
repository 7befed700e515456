// The shared drop-down lists: their entries and stored values, the display limit's 全点
// mapped before the cap, the class lists, and the theme switch's failure notice.

#include "state/choice_lists.h"

#include <gtest/gtest.h>

#include "zelphar/decimate.h"

namespace zelphar {
namespace {

std::vector<std::string> labels(const Choices& c) {
  std::vector<std::string> out;
  for (const Choice& e : c) out.push_back(e.label);
  return out;
}

TEST(ChoiceLists, FixedListsAndTheirValues) {
  EXPECT_EQ(labels(separator_choices()), (std::vector<std::string>{"空白", "カンマ", "タブ", "セミコロン"}));
  EXPECT_EQ(chosen_label(column_role_choices(), 7), "分類");
  const Choices zones = zone_choices();
  ASSERT_EQ(zones.size(), 20u);
  EXPECT_EQ(zones[0], (Choice{"指定しない", 0}));
  EXPECT_EQ(zones[7], (Choice{"平面直角座標 第7系", 7}));
  EXPECT_EQ(number_choices().back(), (Choice{"5", 4}));
  const Choices sizes = point_size_choices();
  ASSERT_EQ(sizes.size(), 11u);
  EXPECT_EQ(sizes[0], (Choice{"右下に合わせる", 255}));
  EXPECT_EQ(sizes[4], (Choice{"3.0 px", 3}));
  EXPECT_EQ(sizes[5], (Choice{"5.0 px", 4}));  // no 4.0 px
  EXPECT_EQ(chosen_label(sizes, 12), "");
  EXPECT_EQ(labels(layer_target_choices(std::vector<std::string>{"A", "B"})),
            (std::vector<std::string>{"A", "B", "＋ 新しいレイヤ"}));
}

TEST(ChoiceLists, AllPointsMeansTheCapAlone) {
  const Choices limits = display_limit_choices();
  EXPECT_EQ(limits.front(), (Choice{"100万点", 1'000'000}));
  EXPECT_EQ(limits.back(), (Choice{"全点", -1}));
  EXPECT_EQ(display_point_cap(kAllPointsDisplayLimit), kMaxDisplayPoints);
  EXPECT_EQ(display_point_cap(8'000'000), 8'000'000u);
  EXPECT_EQ(display_point_cap(100'000'000), kMaxDisplayPoints);
}

TEST(ChoiceLists, ClassListsShowThePresentClasses) {
  ClassTable table = default_class_table();
  table[12].name = "十二";
  const std::pair<uint8_t, uint64_t> counts[] = {{1, 5}, {2, 9}, {255, 3}};
  const uint8_t listed[] = {12, 2};
  const std::vector<uint8_t> present = present_class_codes(counts, listed);
  EXPECT_EQ(present, (std::vector<uint8_t>{1, 2, 12}));
  EXPECT_EQ(chosen_label(change_target_choices(present, table), 12), "十二");
  const Choices source = source_class_choices(counts, table);
  EXPECT_EQ(source.front(), (Choice{"見えている全部", kAllVisibleSource}));
  EXPECT_EQ(source.size(), 4u);  // every class of the counts, 255 included
  EXPECT_EQ(class_target_choices(present, table).back(), (Choice{"＋ 新しい分類", kNewClassChoice}));
  const Choices del = delete_target_choices(present, 2, table);
  EXPECT_EQ(del.size(), 2u);
  EXPECT_EQ(chosen_label(del, 2), "");
}

TEST(ChoiceLists, ThemeSwitchesEvenWhenItCannotBeSaved) {
  bool dark = false;
  EXPECT_EQ(toggle_theme(dark, [](bool) { return true; }), std::nullopt);
  EXPECT_TRUE(dark);
  EXPECT_EQ(toggle_theme(dark, [](bool) { return false; }), std::string(kThemeNotSavedText));
  EXPECT_FALSE(dark);
}

}  // namespace
}  // namespace zelphar
