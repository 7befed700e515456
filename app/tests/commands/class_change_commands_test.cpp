// The class changes of 分類を変える, 無効点 and 色で分類を移す as their buttons queue them,
// and the class deletion that must never move a class onto itself.

#include "commands/class_change_commands.h"

#include <gtest/gtest.h>

#include "commands/apply.h"
#include "dialogs/delete_class_logic.h"
#include "state/app_state.h"
#include "support/app_fixture.h"

namespace zelphar {
namespace {

using zelphar_test::line_cloud;
using zelphar_test::TestServices;

class ClassChangeTest : public zelphar_test::HomeTest {
 protected:
  void SetUp() override {
    HomeTest::SetUp();
    app.work.cloud = line_cloud(6);  // point i at (i, i), class 2
    app.work.cloud->classes[4] = app.work.cloud->classes[5] = 6;
    app.work.cloud->class_histogram[2] = 4;
    app.work.cloud->class_histogram[6] = 2;
    app.work.class_counts = {{2, 4}, {6, 2}};
    reset_history(app.work.edits, 6);
  }
  void run(const Command& c) {
    FrameRequests r;
    apply(app, t.services, r, c);
  }
  // A rectangle over the points first..last.
  void range_over(int first, int last) {
    app.tabs.of<ClipTab>().range_shape = RectangleShape{first - 0.5, first - 0.5, last + 0.5, last + 0.5};
  }
  std::vector<uint8_t> classes() const { return app.work.cloud->classes; }
  AppState app;
  TestServices t;
};

TEST_F(ClassChangeTest, RangeChangeNeedsARangeAndChangesOnlyVisiblePointsOfTheSource) {
  ClassChoices& choice = app.tabs.class_choices;
  choice.target = 9;
  run(ApplyClassChange{});
  EXPECT_EQ(app.messages.operation_message, "先に、範囲（四角・円・多角形）を決めてください");
  EXPECT_EQ(classes(), (std::vector<uint8_t>{2, 2, 2, 2, 6, 6}));

  range_over(1, 4);
  choice.change_from = 2;  // only class 2 of the range: points 1..3
  run(ApplyClassChange{});
  EXPECT_EQ(app.messages.operation_message, "3 点の分類を変えました");
  EXPECT_EQ(classes(), (std::vector<uint8_t>{2, 9, 9, 9, 6, 6}));
  EXPECT_EQ(app.work.class_counts, (std::vector<std::pair<uint8_t, uint64_t>>{{2, 1}, {6, 2}, {9, 3}}));

  run(Undo{});  // one undoable edit
  EXPECT_EQ(classes(), (std::vector<uint8_t>{2, 2, 2, 2, 6, 6}));

  choice.change_from.reset();  // 見えている全部, with class 6 hidden
  app.work.class_table[6].visible = false;
  run(ApplyClassChange{});
  EXPECT_EQ(classes(), (std::vector<uint8_t>{2, 9, 9, 9, 6, 6}));
}

TEST_F(ClassChangeTest, RangeMarksKeepTheFormerFlagsForTheUndo) {
  run(SelectRange{true});
  EXPECT_EQ(app.messages.operation_message, "先に、範囲（四角・円・多角形）を引いてください");
  EXPECT_FALSE(app.work.flag_undo);

  app.work.selection_mask = {1, 0, 0, 0, 0, 0};
  range_over(2, 3);
  run(SelectRange{true});
  EXPECT_EQ(app.work.selection_mask, (std::vector<uint8_t>{1, 0, 1, 1, 0, 0}));
  app.tabs.of<ClipTab>().range_keep_inside = false;  // 範囲外を外す
  run(SelectRange{false});
  EXPECT_EQ(app.work.selection_mask, (std::vector<uint8_t>{0, 0, 1, 1, 0, 0}));

  run(UndoInvalidPoints{});
  EXPECT_EQ(app.work.selection_mask, (std::vector<uint8_t>{1, 0, 1, 1, 0, 0}));
  EXPECT_EQ(app.messages.operation_message, "無効点を直前の状態に戻しました");
  EXPECT_FALSE(app.work.flag_undo);
  app.work.class_styles[2].selectable = false;  // removing takes every class, selectable or not
  app.tabs.of<ClipTab>().range_keep_inside = true;
  run(SelectRange{false});
  EXPECT_EQ(app.work.selection_mask, (std::vector<uint8_t>{1, 0, 0, 0, 0, 0}));

  // Flags cleared or moved to a class after the selection: the undo still puts back the
  // flags before it.
  app.work.class_styles[2].selectable = true;
  for (const Command& after : {Command{ClearMarks{}}, Command{ReclassMarked{9}}}) {
    app.work.selection_mask = {0, 0, 0, 0, 1, 0};
    range_over(2, 3);
    run(SelectRange{true});
    ASSERT_EQ(app.work.selection_mask, (std::vector<uint8_t>{0, 0, 1, 1, 1, 0}));
    run(after);
    EXPECT_TRUE(app.work.selection_mask.empty());
    run(UndoInvalidPoints{});
    EXPECT_EQ(app.work.selection_mask, (std::vector<uint8_t>{0, 0, 0, 0, 1, 0}));
  }
}

TEST_F(ClassChangeTest, FlaggedPointsGoToANewClassThatBecomesTheTarget) {
  app.work.selection_mask = {0, 1, 1, 0, 0, 0};
  run(ReclassToNewClass{});
  EXPECT_EQ(app.tabs.class_choices.target, 11);
  EXPECT_EQ(classes(), (std::vector<uint8_t>{2, 11, 11, 2, 6, 6}));
  EXPECT_TRUE(app.work.selection_mask.empty());
}

TEST_F(ClassChangeTest, ColourMoveTakesTheColoursWithinTheToleranceIntoANamedNewClass) {
  PointCloud& c = *app.work.cloud;
  run(MoveClassByColour{});
  EXPECT_EQ(app.tabs.of<FilterTab>().colour_move_message, "この点群には色がありません");
  c.has_colour = true;
  c.colours = {{10, 20, 30, 255}, {14, 20, 30, 255}, {15, 20, 30, 255},
               {10, 25, 30, 255}, {0, 0, 0, 255},    {10, 20, 26, 255}};
  FilterTab& tab = app.tabs.of<FilterTab>();
  tab.picked_colour = {10, 20, 30};
  tab.colour_tolerance = 4;
  tab.colour_new_class = true;
  tab.colour_new_class_name = "屋根の色";
  run(MoveClassByColour{});
  EXPECT_EQ(classes(), (std::vector<uint8_t>{11, 11, 2, 2, 6, 11}));
  EXPECT_EQ(app.work.class_table[11].name, "屋根の色");
  EXPECT_EQ(tab.colour_move_message, "色の近い 3 点を「屋根の色」へ移しました");
  EXPECT_FALSE(tab.colour_new_class);
  EXPECT_EQ(tab.colour_target_class, 11);
}

TEST_F(ClassChangeTest, EyedropperSwitchesOffTheOtherClickToolsAndTakesTheColour) {
  app.tabs.of<TinTab>().tool = TinTool::DeleteVertex;
  app.view.tools.line_draw_mode = true;
  app.tabs.select_shape = SelectShape::Polygon;
  run(SetColourPicking{true});
  EXPECT_EQ(app.tabs.of<TinTab>().tool, TinTool::None);
  EXPECT_FALSE(app.view.tools.line_draw_mode);
  EXPECT_EQ(app.tabs.select_shape, SelectShape::None);
  app.work.cloud->has_colour = true;
  app.work.cloud->colours.assign(6, {1, 2, 3, 255});
  take_picked_colour(app, 3);
  EXPECT_EQ(app.tabs.of<FilterTab>().picked_colour, (Rgb{1, 2, 3}));
  EXPECT_FALSE(app.tabs.of<FilterTab>().colour_picking);
}

TEST_F(ClassChangeTest, DeletingTheOnlyListedClassOneMovesItsPointsElsewhere) {
  app.work.cloud = line_cloud(3, 1);
  app.work.class_counts = {{1, 3}};
  reset_history(app.work.edits, 3);
  run(AskDeleteClass{1});
  const DeleteClassDialog* d = dialog_as<DeleteClassDialog>(app.dialog);
  ASSERT_TRUE(d);
  EXPECT_NE(d->target, 1);
  run(DeleteClass{1, d->target});
  EXPECT_EQ(classes(), (std::vector<uint8_t>(3, 0)));
}

TEST(DeleteClassTarget, LowestOtherListedClassElseOneElseZero) {
  const struct {
    std::vector<uint8_t> listed;
    uint8_t deleted, target;
  } cases[] = {{{1}, 1, 0}, {{2}, 2, 1}, {{1, 2, 5}, 2, 1}, {{2, 5}, 2, 5}, {{3, 7}, 7, 3}};
  for (const auto& c : cases) EXPECT_EQ(delete_class_target(c.listed, c.deleted), c.target) << int(c.deleted);
}

TEST_F(ClassChangeTest, ResettingAChosenClassForgetsTheChoice) {
  app.work.extra_classes = {12};
  ClassChoices& choice = app.tabs.class_choices;
  choice.change_from = 12;
  choice.target = 12;
  app.tabs.of<FilterTab>().colour_target_class = 12;
  run(AskDeleteClass{12});  // no points: reset at once, without a dialog
  EXPECT_FALSE(app.dialog);
  EXPECT_FALSE(choice.change_from);
  EXPECT_EQ(choice.target, 1);
  EXPECT_EQ(app.tabs.of<FilterTab>().colour_target_class, 1);
}

TEST_F(ClassChangeTest, ChangingTheDisplayLimitForgetsThePickedPointAndTheMeasurement) {
  app.view.selected_point = 2;
  app.view.hovered_point = 3;
  app.tabs.of<MeasureTab>().picks = {1, 2};
  run(SetDisplayLimit{1'000'000});
  EXPECT_FALSE(app.view.selected_point);
  EXPECT_FALSE(app.view.hovered_point);
  EXPECT_TRUE(app.tabs.of<MeasureTab>().picks.empty());
}

}  // namespace
}  // namespace zelphar
