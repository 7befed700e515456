// The texts and rules of the class panel, the right column and the class windows, as
// tables: counts, durations, the memory estimate, the copied point, the enable rules.

#include <gtest/gtest.h>

#include "dialogs/class_windows_logic.h"
#include "panels/class_panel_logic.h"
#include "panels/info_panel_logic.h"
#include "state/app_state.h"
#include "support/app_fixture.h"

namespace zelphar {
namespace {

// Covers number formatting and the handling of classes that the user added but that hold no
// points.
TEST(ClassPanelTexts, CountsLimitsAndTotals) {
  const struct {
    uint64_t n;
    const char* text;
  } counts[] = {{0, "0"}, {999, "999"}, {1234, "1,234"}, {123456, "123,456"}, {12345678, "12,345,678"}};
  for (const auto& c : counts) EXPECT_EQ(with_commas(c.n), c.text);

  EXPECT_EQ(display_limit_label(4'000'000), "400万点");
  // The highest limit reads as "all points" instead of a number.
  EXPECT_EQ(display_limit_label(60'000'000), "全点");

  const std::vector<std::pair<uint8_t, uint64_t>> present = {{2, 10}, {12, 0}, {255, 5}};
  const std::vector<uint8_t> added = {14, 2, 12};
  // Class 14 is absent from the counts and class 12 is there with 0, so both are empty. Class 2
  // has 10 points and drops out. The result keeps the order in which the classes were added.
  EXPECT_EQ(empty_added_classes(added, present), (std::vector<uint8_t>{14, 12}));
  EXPECT_EQ(remove_empty_classes_label(2), "点が0の分類を全部削除（2件）");
  EXPECT_EQ(class_total(present), 15u);  // 255 counts in the total
}

TEST(ClassPanelTexts, DisplayLimitHoverSaysWhatIsDrawnAndTheRecommendation) {
  AppState app;
  app.view.display_point_limit_default = 4'000'000;
  EXPECT_EQ(display_limit_hover(app),
            "表示点数\nこのPCの目安: 400万点（読み込むたびに、点の数に合わせて決め直します）");
  app.work.cloud_info = CloudInfo{};
  app.work.cloud_info->point_total = 12'345'678;
  app.work.cloud_info->points_shown = 4'000'000;
  // Only the first line is compared, as the recommendation follows after the line break. Counts
  // are cut to whole units of 10,000, not rounded: 12,345,678 gives 1234.
  EXPECT_EQ(display_limit_hover(app).substr(0, display_limit_hover(app).find('\n')),
            "表示点数（400万 / 1234万点を描いています）");
  // With every point drawn, the text changes from "shown / total" to the total alone.
  app.work.cloud_info->points_shown = 12'345'678;
  EXPECT_EQ(display_limit_hover(app).substr(0, display_limit_hover(app).find('\n')),
            "表示点数（全 1234万点を描いています）");
}

// Minutes are not carried over into hours, so 3,725 seconds read as 62 minutes 5 seconds.
TEST(InfoPanelTexts, DurationsAndTheLoadLine) {
  const struct {
    uint64_t s;
    const char* text;
  } durations[] = {{0, "0秒"}, {59, "59秒"}, {60, "1分0秒"}, {61, "1分1秒"}, {3725, "62分5秒"}};
  for (const auto& d : durations) EXPECT_EQ(duration_text(d.s), d.text);

  // With nothing read there is no speed to estimate from, and with a total of 0 there is no share
  // to work out; both give no line.
  EXPECT_FALSE(load_time_line(0, 100, 5));  // nothing read yet: no time line
  EXPECT_FALSE(load_time_line(10, 0, 5));
  // A quarter took 15.7 s, so the other three quarters need 15.7 x 75 / 25 = 47.1 s. Both times
  // lose their fraction.
  EXPECT_EQ(load_time_line(25, 100, 15.7), "経過 15秒 / 残り約 47秒（25 / 100 点）");
  // More points read than announced must not give a negative remaining time or a bar beyond full.
  EXPECT_EQ(load_time_line(120, 100, 61), "経過 1分1秒 / 残り約 0秒（120 / 100 点）");
  EXPECT_EQ(progress_part(120, 100), 1.0f);
  EXPECT_EQ(progress_part(5, 0), 0.0f);
  // The index counts from 0 but the text counts from 1.
  EXPECT_EQ(export_progress_line(0, 3), "書き出し中…（1 / 3 分類め）");
  EXPECT_EQ(path_file_name("/data/site/a.laz"), "a.laz");
  // Both kinds of separator are understood, whichever platform the test runs on.
  EXPECT_EQ(path_file_name("C:\\data\\b.las"), "b.las");
}

TEST(InfoPanelTexts, SummaryAndMemoryLines) {
  CloudInfo c;
  c.file_name = "site.laz";
  c.las_version = "1.4";
  c.point_format = 6;
  c.point_total = 1234567;
  c.points_shown = 1000000;
  c.extent_x = 120.04;
  c.extent_y = 80.26;
  c.height_range = 12.0;
  c.load_seconds = 2.34f;
  // Lengths and seconds are rounded to one decimal, so 80.26 reads 80.3. The point counts here
  // have no commas, unlike the class panel's.
  EXPECT_EQ(
      cloud_summary_lines(c),
      (std::vector<std::string>{"ファイル: site.laz", "LAS 1.4 / 点の形式 6", "全点数: 1234567",
                                "表示点数: 1000000", "範囲: 120.0 × 80.3 × 12.0 m", "読み込み: 2.3 秒"}));
  // Gigabytes are decimal here: 16,000,000,000 bytes read as 16.0 GB.
  EXPECT_EQ(memory_lines(16'000'000'000, 16'000'000'000),
            (std::vector<std::string>{"このPCのメモリ: 16 GB（いま使える約 16.0 GB）",
                                      "読める点群の目安: 約 6.8 億点"}));
  EXPECT_EQ(memory_lines(8'589'934'592, 3'000'000'000)[1], "読める点群の目安: 約 1.3 億点");
}

// Nothing open draws an empty view: no test cloud is claimed then, only how to open one.
TEST(InfoPanelTexts, TheTestCloudLineOnlyWhileOneIsShown) {
  AppState app;
  EXPECT_EQ(no_summary_lines(app), std::vector<std::string>{kOpenCloudLine});
  app.work.cloud = zelphar_test::line_cloud(3);
  EXPECT_EQ(no_summary_lines(app), (std::vector<std::string>{kTestCloudLine, kOpenCloudLine}));
}

// The shown point is the local position plus the cloud's origin and the height offset, put in the
// chosen axis order.
TEST(InfoPanelTexts, PickedPointFollowsTheAxisOrderAndCopiesWithOrWithoutNames) {
  AppState app;
  app.work.cloud = zelphar_test::line_cloud(3);
  app.view.cloud_origin = {1000, 2000};
  app.view.display_z_offset = 50;
  EXPECT_FALSE(picked_point_text(app));
  // The three points have indices 0 to 2. A selection left over from a larger cloud must give no
  // text instead of reading past the end.
  app.view.selected_point = 7;  // no longer a point of this cloud
  EXPECT_FALSE(picked_point_text(app));
  app.view.selected_point = 2;
  app.view.camera.survey_axes = 1;  // X is the north value
  const std::optional<PickedPointText> p = picked_point_text(app);
  ASSERT_TRUE(p);
  // The point's local position is (2, 2, 0.5), so east is 1002, north 2002 and the height 50.5.
  // Survey order puts north in X.
  EXPECT_EQ(picked_point_lines(*p),
            (std::vector<std::string>{"X: 2002.000", "Y: 1002.000", "Z: 50.500", "分類: 地面(2)"}));
  app.view.camera.survey_axes = 0;
  // A y that differs from x shows that each axis gets its own value: 2000 + 7 = 2007 in Y.
  app.work.cloud->positions[2].y = 7;
  const PickedPointText q = *picked_point_text(app);
  // Without names the values form one tab-separated row; with names each value gets its own row
  // after its name.
  EXPECT_EQ(picked_point_copy(q, false), "1002.000\t2007.000\t50.500\t地面(2)");
  EXPECT_EQ(picked_point_copy(q, true), "X\t1002.000\nY\t2007.000\nZ\t50.500\n分類\t地面(2)");
}

// Only the number of clicks matters to the rules, so the points stay at their default. The circle
// merely stands for "a range exists".
ClipTab clip_tab(ClipShape shape, size_t clicks, bool range) {
  ClipTab clip;
  clip.clip_shape = shape;
  clip.range_points.assign(clicks, PlanPoint{});
  if (range) clip.range_shape = CircleShape{1, 0, 0};
  return clip;
}

TEST(ClassWindowRules, ChipsLabelsAndWhatMayBePressed) {
  EXPECT_EQ(flagged_count(std::vector<uint8_t>{1, 0, 1, 1}), 3u);
  EXPECT_EQ(selected_chip_text(0), "選んだ点 0 点");
  EXPECT_EQ(flagged_chip_text(12), "12 点");
  EXPECT_EQ(range_mark_labels(true), (std::array<std::string, 2>{"範囲内を外す", "範囲内を足す"}));
  EXPECT_EQ(range_mark_labels(false), (std::array<std::string, 2>{"範囲外を外す", "範囲外を足す"}));

  AppState app;
  const ClassTable& table = app.work.class_table;
  ClassChoices choices;
  // No chosen source class means that every visible point is changed.
  EXPECT_EQ(change_from_label(choices, table), "見えている全部");
  choices.change_from = 2;
  EXPECT_EQ(change_from_label(choices, table), "地面(2)");
  FilterTab& tab = app.tabs.of<FilterTab>();
  tab.colour_target_class = 2;
  EXPECT_EQ(colour_target_label(tab, table), "地面(2)");
  // The new-class choice wins even though `colour_target_class` still holds 2.
  tab.colour_new_class = true;
  EXPECT_EQ(colour_target_label(tab, table), "＋ 新しい分類");
  EXPECT_EQ(class_name_of(ClassTable(3), 7), "");

  // Confirm needs a polygon of at least three clicks, marks and clear need a finished range, undo
  // needs a kept flag state, and end needs a shape being drawn. The last row has a rectangle in
  // progress over an existing range, so everything but confirm applies.
  const struct {
    ClipShape shape;
    size_t clicks;
    bool range, kept;
    InvalidRangeRow row;  // confirm, marks, undo, end, clear
  } rows[] = {
      {ClipShape::None, 0, false, false, {false, false, false, false, false}},
      {ClipShape::Polygon, 2, false, false, {false, false, false, true, false}},
      {ClipShape::Polygon, 3, false, true, {true, false, true, true, false}},
      {ClipShape::None, 0, true, false, {false, true, false, false, true}},  // a range, nothing flagged
      {ClipShape::Rectangle, 1, true, true, {false, true, true, true, true}},
  };
  for (const auto& r : rows) {
    app.tabs.of<ClipTab>() = clip_tab(r.shape, r.clicks, r.range);
    // One `app` serves all rows, so the undo state of the row before must be dropped first.
    app.work.flag_undo.reset();
    if (r.kept) app.work.flag_undo = FlagUndo{};
    const InvalidRangeRow got = invalid_range_row(app);
    EXPECT_EQ(got.confirm_shown, r.row.confirm_shown);
    EXPECT_EQ(got.marks_enabled, r.row.marks_enabled);
    EXPECT_EQ(got.undo_enabled, r.row.undo_enabled);
    EXPECT_EQ(got.end_shown, r.row.end_shown);
    EXPECT_EQ(got.clear_shown, r.row.clear_shown);
  }

  app.work.flag_undo.reset();
  // Checks the two extremes: no selected points and nothing to undo disables all three buttons,
  // and four points with an undo state enables them all.
  const SelectedPointsRow none = selected_points_row(app, 0);
  EXPECT_FALSE(none.undo_enabled || none.clear_enabled || none.move_enabled);
  app.work.flag_undo = FlagUndo{};
  const SelectedPointsRow some = selected_points_row(app, 4);
  EXPECT_TRUE(some.undo_enabled && some.clear_enabled && some.move_enabled);
}

}  // namespace
}  // namespace zelphar
