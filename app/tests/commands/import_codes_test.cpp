// The class codes an import gives its classes: joining a class of the same name, keeping
// a free code, the lowest free code from 11 (19 skipped), the code limit of the cloud's
// format, and nothing changed when a code cannot be found.

#include "commands/import_codes.h"

#include <gtest/gtest.h>

namespace zelphar {
namespace {

using Counts = std::vector<std::pair<uint8_t, uint64_t>>;

// One choice of codes: the cloud's point counts and listed codes, the highest code its format can
// hold, and the rows asking for a code.
struct Case {
  const char* what;
  Counts counts;
  std::vector<uint8_t> listed;
  uint8_t limit;
  std::vector<ImportClassRow> rows;
  std::optional<std::vector<uint8_t>> codes;  // chosen, in row order; none: refused
};

// Uses up code 2 and 11 to 31, leaving out 19, which is never handed out. Under a limit of 31
// nothing is free; under 254 the next code is 32.
Counts low_codes_all_used() {
  Counts c{{2, 5}};
  for (unsigned code = 11; code <= 31; ++code)
    if (code != 19) c.push_back({static_cast<uint8_t>(code), 1});
  return c;
}

TEST(ImportCodes, ChosenAsTabled) {
  const std::string ground = default_class_table()[2].name;
  // A row gives a name, whether it is checked, its code in the source and a colour. Names are
  // compared without surrounding spaces, so the first case joins class 2. In "two rows distinct"
  // the second row must see that the first has just taken 11. "above the limit" moves 40 down to
  // 11 although the cloud uses no code at all. In the last case the first row could join the
  // ground class, but the second finds nothing free, so the whole plan is refused.
  const Case cases[] = {
      {"same name joins", {{2, 9}}, {}, 31, {{"  " + ground + " ", true, 2, {}}}, std::vector<uint8_t>{2}},
      {"other name on a used code", {{2, 9}}, {}, 31, {{"道路", true, 2, {}}}, std::vector<uint8_t>{11}},
      {"free code kept", {{2, 9}}, {}, 31, {{"七", true, 7, {}}}, std::vector<uint8_t>{7}},
      {"listed code is not free", {{2, 9}}, {7, 11}, 31, {{"七", true, 7, {}}}, std::vector<uint8_t>{12}},
      {"19 skipped",
       {{2, 9}, {11, 1}, {12, 1}, {13, 1}, {14, 1}, {15, 1}, {16, 1}, {17, 1}, {18, 1}},
       {},
       31,
       {{"x", true, 2, {}}},
       std::vector<uint8_t>{20}},
      {"two rows distinct",
       {{2, 9}, {3, 9}},
       {},
       31,
       {{"a", true, 2, {}}, {"b", true, 3, {}}},
       std::vector<uint8_t>{11, 12}},
      {"unchecked rows take no code",
       {{2, 9}},
       {},
       31,
       {{"a", false, 2, {}}, {"b", true, 2, {}}},
       std::vector<uint8_t>{11}},
      {"above the limit moves down", {}, {}, 31, {{"x", true, 40, {}}}, std::vector<uint8_t>{11}},
      {"LAS format 3 full", low_codes_all_used(), {}, 31, {{"x", true, 2, {}}}, std::nullopt},
      {"text cloud goes on", low_codes_all_used(), {}, 254, {{"x", true, 2, {}}}, std::vector<uint8_t>{32}},
      {"second row runs out",
       low_codes_all_used(),
       {},
       31,
       {{ground, true, 2, {}}, {"y", true, 11, {}}},
       std::nullopt},
  };
  const ClassTable table = default_class_table();
  for (const Case& c : cases) {
    const ClassCodesInUse in_use{c.counts, c.listed, &table, c.limit};
    const auto plan = choose_import_codes(c.rows, in_use);
    ASSERT_EQ(plan.ok(), c.codes.has_value()) << c.what;
    // A refused plan has no codes to compare, so its text is checked and the rest is skipped.
    if (!plan) {
      EXPECT_EQ(plan.err().text, kNoFreeImportCodeText);
      continue;
    }
    // Unchecked rows do not appear among the chosen ones, so this list has one code per checked
    // row.
    std::vector<uint8_t> got;
    for (const auto& chosen : plan->chosen) got.push_back(chosen.code);
    EXPECT_EQ(got, *c.codes) << c.what;
  }
}

TEST(ImportCodes, ApplyingNamesAndListsOnlyAfterEveryCodeIsChosen) {
  ClassTable table = default_class_table();
  std::vector<uint8_t> listed;
  const Counts counts{{2, 9}};
  // Code 2 has points under another name, so 道路 moves to 11. Code 3 has none, so 三 keeps it.
  const ImportClassRow rows[] = {{"道路", true, 2, {1, 2, 3}}, {"三", true, 3, {4, 5, 6}}};
  const auto plan = choose_import_codes(rows, {counts, listed, &table, 31});
  ASSERT_TRUE(plan.ok());
  // Indexed by the code in the source file. A source code that no row names, such as 4, stays
  // empty.
  EXPECT_EQ(plan->code_of_source[2], 11);
  EXPECT_EQ(plan->code_of_source[3], 3);
  EXPECT_FALSE(plan->code_of_source[4]);
  EXPECT_EQ(table, default_class_table());  // choosing changes nothing
  // Choosing and applying are separate steps so that a refusal part-way through the rows leaves
  // the table and the list untouched.
  apply_import_codes(*plan, table, listed);
  EXPECT_EQ(table[11].name, "道路");
  EXPECT_EQ(table[11].colour, (Rgb{1, 2, 3}));
  EXPECT_EQ(table[3].name, "三");
  EXPECT_EQ(listed, std::vector<uint8_t>{11});  // 3 is a built-in code
}

TEST(ImportCodes, CodeLimitAndNextFreeCode) {
  // Point format 3 keeps the class in five bits, hence 31. Format 6 has a whole byte, but codes
  // stop at 254 there and for text clouds.
  EXPECT_EQ(class_code_limit(true, 3), 31);
  EXPECT_EQ(class_code_limit(true, 6), 254);
  EXPECT_EQ(class_code_limit(false, 0), 254);
  const ClassTable table = default_class_table();
  const Counts full = low_codes_all_used();
  EXPECT_EQ(next_free_class_code({full, {}, &table, 31}), std::nullopt);
  EXPECT_EQ(next_free_class_code({full, {}, &table, 254}), 32);
  const std::vector<uint8_t> listed{11};
  // 11 is only listed and 12 only has points; either is enough to make a code taken, so 13 comes
  // next.
  EXPECT_EQ(next_free_class_code({Counts{{12, 1}}, listed, &table, 31}), 13);
}

TEST(ImportCodes, NewClassEntryColourFollowsTheHueStep) {
  // 0.507 x 6 = 3.042, just past the start of sector 3, where red is lowest, blue highest and
  // green slightly below blue. The bytes agree with saturation 0.65 and value 0.9, rounded down:
  // 0.9 x 0.35 x 255 = 80.3 for red and 0.9 x 255 = 229.5 for blue.
  const ClassEntry e = new_class_entry(11);  // h = 0.507: sector 3
  EXPECT_EQ(e.name, "新しい分類(11)");
  EXPECT_TRUE(e.visible);
  EXPECT_EQ(e.colour, (Rgb{80, 223, 229}));
}

}  // namespace
}  // namespace zelphar
