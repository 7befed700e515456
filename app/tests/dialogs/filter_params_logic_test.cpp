// The filter panel's rows as data: the defaults lie within every row's limits, values are
// clamped and non-finite ones refused, rows wait for their checkbox, and the rows of a
// few kinds read as the panel shows them.

#include "dialogs/filter_params_logic.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace zelphar {
namespace {

// Reads the filter panel as a table of rows and tests that table without drawing it. row_labelled
// finds a row by its kind and its Japanese label, and the tests pass that row to clamp_row_value,
// row_value or set_row_value together with a FilterParams record. Clamping is tested on single
// values first, then through set_row_value on a record, and finally on a whole record with
// sanitized_filter_params. The last test covers the window's captions, heights and class list.
const FilterRow& row_labelled(FilterKind kind, const std::string& label) {
  // Returns a reference into the rows, so filter_param_rows has to hand out rows that outlive this
  // loop.
  for (const FilterRow& r : filter_param_rows(kind))
    if (r.label == label) return r;
  // Static, so that the reference returned after a failed search stays valid; the test is marked
  // as failed but goes on.
  static const FilterRow none;
  ADD_FAILURE() << label;
  return none;
}

std::vector<std::string> labels(FilterKind kind) {
  std::vector<std::string> out;
  for (const FilterRow& r : filter_param_rows(kind)) out.push_back(r.label);
  return out;
}

TEST(FilterRows, DefaultsLieWithinEveryRow) {
  const FilterParams defaults;
  EXPECT_EQ(sanitized_filter_params(defaults), defaults);
  for (int k = 0; k < kFilterKindCount; ++k)
    for (const FilterRow& r : filter_param_rows(static_cast<FilterKind>(k))) {
      const auto v = clamp_row_value(r, row_value(r, defaults));
      // Rows that hold no number, such as the class list of the duplicates filter, clamp to
      // nullopt and are passed over.
      if (v) {
        EXPECT_EQ(*v, row_value(r, defaults)) << k << " " << r.label;
      }
    }
}

TEST(FilterRows, RowsOfSomeKinds) {
  EXPECT_EQ(labels(FilterKind::AutoGround),
            (std::vector<std::string>{"ノイズ半径", "最低の点数", "地表面の格子", "傾き",
                                      "標高差"}));  // no window row
  EXPECT_TRUE(filter_param_rows(FilterKind::Review).empty());
  EXPECT_EQ(filter_param_rows(FilterKind::Chain).size(), 11u);
  EXPECT_EQ(filter_param_rows(FilterKind::FeatureChain).size(), 11u);
  const FilterRow& low_grid = row_labelled(FilterKind::LowNoise, "格子");
  EXPECT_EQ(low_grid.step, 0.5);
  EXPECT_STREQ(low_grid.unit, " m");
  const FilterRow& k = row_labelled(FilterKind::SorNoise, "近傍の数 k");
  EXPECT_EQ(k.kind, FilterRowKind::Count);
  EXPECT_EQ(k.min, 2);
  EXPECT_EQ(k.max, 200);
  EXPECT_STREQ(row_labelled(FilterKind::FloatingGround, "屋根: 面積の上限").unit, " m²");
  // A number cast to a kind outside the known ones gives no rows instead of reading past a table.
  EXPECT_EQ(filter_param_rows(static_cast<FilterKind>(40)).size(), 0u);
}

TEST(FilterRows, ValuesAreClampedAndNonFiniteRefused) {
  const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
  // One label can carry different limits: 最低の点数 starts at 1 for the radius filter and at 3 for the
  // structure faces. Counts lose their fraction, so 7.9 becomes 7, while the elevation row keeps
  // negative and very large values as they are.
  struct Case {
    FilterKind kind;
    const char* label;
    double in;
    std::optional<double> out;
  } cases[] = {
      {FilterKind::RadiusNoise, "半径", 0, 0.001},
      {FilterKind::RadiusNoise, "半径", 1e9, 100000},
      {FilterKind::RadiusNoise, "半径", nan, std::nullopt},
      {FilterKind::RadiusNoise, "半径", -inf, std::nullopt},
      {FilterKind::RadiusNoise, "最低の点数", 0, 1},
      {FilterKind::RadiusNoise, "最低の点数", 7.9, 7},
      {FilterKind::StructureFaces, "最低の点数", 1, 3},
      {FilterKind::HeightBand, "最小", -500, -100},
      {FilterKind::HeightBand, "最大", 5000, 1000},
      {FilterKind::RatioThin, "残す割合", 0, 0.01},
      {FilterKind::Colour, "ゆるさ", 300, 128},
      {FilterKind::Wall, "この標高より高い所だけ", -3, -3},
      {FilterKind::Wall, "この標高より高い所だけ", 0, 0},
      {FilterKind::Wall, "この標高より高い所だけ", -250000, -250000},
      {FilterKind::Wall, "この標高より高い所だけ", 3e6, 3e6},
      {FilterKind::Wall, "この標高より高い所だけ", inf, std::nullopt},
      {FilterKind::Chain, "この標高より高い所だけ", -0.5, -0.5},
  };
  for (const Case& c : cases)
    EXPECT_EQ(clamp_row_value(row_labelled(c.kind, c.label), c.in), c.out) << c.label << " " << c.in;
  EXPECT_EQ(
      clamp_row_value(row_labelled(FilterKind::Duplicates, "チェックする分類（ここから重複を探す）"), 1),
      std::nullopt);
}

TEST(FilterRows, SettingKeepsTheRecordSound) {
  FilterParams p;
  const FilterRow& elevation = row_labelled(FilterKind::Wall, "この標高より高い所だけ");
  // The row's checkbox is still off, so the value is refused and the record keeps its 0. Once the
  // checkbox row is set to 1, the same call succeeds.
  EXPECT_FALSE(set_row_value(p, elevation, 50));  // waits for 範囲の端の斜面も広げる
  EXPECT_EQ(p.wall_min_elevation, 0);
  EXPECT_TRUE(set_row_value(p, row_labelled(FilterKind::Wall, "範囲の端の斜面も広げる"), 1));
  EXPECT_TRUE(set_row_value(p, elevation, 50));
  EXPECT_EQ(p.wall_min_elevation, 50);
  EXPECT_FALSE(set_row_value(p, row_labelled(FilterKind::Ground, "格子"), std::nan("")));
  EXPECT_EQ(p.grid_size, 1.0);
  // The value has to be clamped to 200 before it becomes an unsigned count, since converting 1e30
  // directly is undefined in C++.
  EXPECT_TRUE(set_row_value(p, row_labelled(FilterKind::SorNoise, "近傍の数 k"), 1e30));
  EXPECT_EQ(p.sor_k, 200u);

  // Four kinds of damage in one record: NaN goes back to the default, while a count of 0, a mode
  // of 7 and a height of 1e6 move to the nearest limit, 1, 3 and 1000.
  FilterParams outside;
  outside.ground_slope = std::nan("");
  outside.noise_min_count = 0;
  outside.grid_keep_mode = 7;
  outside.band_max = 1e6;
  const FilterParams s = sanitized_filter_params(outside);
  EXPECT_EQ(s.ground_slope, FilterParams{}.ground_slope);
  EXPECT_EQ(s.noise_min_count, 1u);
  EXPECT_EQ(s.grid_keep_mode, 3);
  EXPECT_EQ(s.band_max, 1000);
}

TEST(FilterWindow, TextsAndSizes) {
  EXPECT_STREQ(filter_target_caption(false), "対象: 見えている全部の点");
  EXPECT_STREQ(filter_target_caption(true), "対象: 範囲の中の、見えている点");
  EXPECT_EQ(filter_running_label(FilterKind::Ground), "計算中: 地表面（地面でない点を印）");
  EXPECT_EQ(filter_rows_height(800), 470);
  EXPECT_EQ(filter_rows_height(300), 120);
  ClassTable table = default_class_table();
  // Cut to ten classes so that code 40 has no entry; it must still be listed, with an empty name,
  // because the cloud holds a point of it.
  table.resize(10);
  const std::pair<uint8_t, uint64_t> counts[] = {{2, 4}, {40, 1}};
  const auto checks = duplicate_class_checks(counts, table);
  ASSERT_EQ(checks.size(), 2u);
  EXPECT_EQ(checks[0].second, table[2].name);
  EXPECT_EQ(checks[1].second, "");
}

}  // namespace
}  // namespace zelphar
