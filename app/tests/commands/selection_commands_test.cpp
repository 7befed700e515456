// Marking points by index and by the drawn range, the range tools' choice and the view
// they turn, the 新しい分類へ move, and the TIN tools' refusals.

#include "commands/selection_commands.h"

#include <gtest/gtest.h>

#include "commands/apply.h"
#include "commands/tin_commands.h"
#include "commands/view_commands.h"
#include "state/app_state.h"
#include "support/app_fixture.h"
#include "zelphar/tin_build.h"

namespace zelphar {
namespace {

using zelphar_test::TestServices;

// Tests act on a fresh state either by a direct call or through run, which takes the same route as
// a queued command.
class SelectionCommands : public zelphar_test::HomeTest {
 protected:
  void SetUp() override {
    HomeTest::SetUp();
    // Ten points at (i, i, 0.5) around (1000, 2000, 50); 0 to 4 of class 2, 5 to 9 of class 6.
    PointCloud c = zelphar_test::line_cloud(10);
    for (size_t i = 5; i < 10; ++i) c.classes[i] = 6;
    app.work.cloud = std::move(c);
    // The cloud is put in place without a load, so the counts per class have to be set by hand to
    // agree with it.
    app.work.class_counts = {{2, 5}, {6, 5}};
    // The heights matter to the range tools: the drawing plane goes halfway up, (10 + 30) / 2 =
    // 20.
    app.view.cloud_box.min = {0, 0, 10};
    app.view.cloud_box.max = {9, 9, 30};
  }
  void run(const Command& c) {
    FrameRequests r;
    apply(app, t.services, r, c);
  }
  // What 直前に戻す would put back, the state left as it is.
  std::vector<uint8_t> flags_put_back() const {
    if (!app.work.flag_undo || !app.work.cloud) return {};
    // Both the mask and the undo record are copied, because restore_flags consumes the record and
    // writes into the mask it is given.
    std::vector<uint8_t> mask = app.work.selection_mask;
    FlagUndo undo = *app.work.flag_undo;
    restore_flags(std::move(undo), mask, app.work.cloud->size());
    return mask;
  }
  AppState app;
  TestServices t;
};

TEST_F(SelectionCommands, MarkingTwiceChangesNothingTheSecondTimeAndKeepsTheFormerMask) {
  app.tabs.current = ToolTab::Density;
  // Index 40 lies beyond the ten points and is skipped, so three are counted, not four.
  const uint32_t ids[] = {1, 2, 3, 40};
  EXPECT_EQ(select_points_by_index(app, t.services.view, ids, true, "範囲内"), 3u);
  EXPECT_EQ(app.messages.operation_message, "範囲内の 3 点を選びました");
  // The mask was empty before the call, yet undoing gives ten explicit zeros, one for each point.
  EXPECT_EQ(flags_put_back(), std::vector<uint8_t>(10, 0));
  EXPECT_FALSE(app.view.change_class_open) << "only the clipping page opens 分類を変える";
  EXPECT_EQ(select_points_by_index(app, t.services.view, ids, true, "範囲内"), 0u);
  // Even a call that changes nothing renews the undo record: it now leads to the mask with three
  // marks, no longer to the ten zeros.
  EXPECT_EQ(flags_put_back(), app.work.selection_mask);
  EXPECT_EQ(select_points_by_index(app, t.services.view, ids, false, "引いた形"), 3u);
  EXPECT_EQ(app.messages.operation_message, "引いた形の 3 点の選びを外しました");
  EXPECT_TRUE(app.work.selection_mask.empty()) << "a mask without marks is kept empty";
  EXPECT_FALSE(any_marked(app.work.selection_mask));

  app.tabs.current = ToolTab::Clip;
  select_points_by_index(app, t.services.view, ids, true, "範囲内");
  EXPECT_TRUE(app.view.change_class_open);
  EXPECT_TRUE(any_marked(app.work.selection_mask));
}

TEST_F(SelectionCommands, TheRangeMarksItsSideAndSaysRangeInsideEitherWay) {
  // No range has been drawn yet, so the command only says so and marks nothing.
  run(SelectRange{true});
  EXPECT_EQ(app.messages.operation_message, kDrawRangeFirstText);
  EXPECT_TRUE(app.work.selection_mask.empty());

  ClipTab& clip = app.tabs.of<ClipTab>();
  clip.range_shape = RectangleShape{-0.5, -0.5, 6.5, 6.5};  // points 0 to 6
  // Seven points lie inside, but 5 and 6 are of class 6, which can't be selected now, so five are
  // marked.
  app.work.class_styles[6].selectable = false;
  app.work.class_table[2].visible = false;  // visibility is not asked
  run(SelectRange{true});
  EXPECT_EQ(app.messages.operation_message, "範囲内の 5 点を選びました");
  app.work.class_styles[6].selectable = true;
  clip.range_keep_inside = false;  // points 7 to 9
  // The marks on points 0 to 4 stay and 7 to 9 join them. The message counts only this call's
  // three points.
  run(SelectRange{true});
  EXPECT_EQ(app.messages.operation_message, "範囲内の 3 点を選びました");
  app.work.class_styles[6].selectable = false;  // removing takes every class
  run(SelectRange{false});
  EXPECT_EQ(app.messages.operation_message, "範囲内の 3 点の選びを外しました");

  clip.clip_shape = ClipShape::Polygon;
  clip.range_points = {{0, 0}, {1, 0}};
  // Clearing has to drop the finished shape, the active tool and the half-drawn corners together.
  run(ClearRange{});
  EXPECT_FALSE(clip.range_shape);
  EXPECT_EQ(clip.clip_shape, ClipShape::None);
  EXPECT_TRUE(clip.range_points.empty());
}

TEST_F(SelectionCommands, ARangeToolSavesTheViewOnceAndLooksDownUnlessLocked) {
  Camera& cam = app.view.camera;
  cam.yaw = 30, cam.pitch = 20, cam.ortho = 0;
  const Camera before = cam;
  ClipTab& clip = app.tabs.of<ClipTab>();
  // A selection tool is active first, to show that choosing a range tool ends it.
  app.tabs.select_shape = SelectShape::Freehand;
  run(ChooseClipShape{ClipShape::Rectangle});
  clip.range_points = {{1, 1}};
  EXPECT_EQ(app.tabs.select_shape, SelectShape::None);
  // The camera stops just short of straight down, with yaw 0 and the orthographic view on.
  EXPECT_EQ(cam.pitch, 89.9);
  EXPECT_EQ(cam.yaw, 0);
  EXPECT_EQ(cam.ortho, 1);
  EXPECT_EQ(clip.plane_height, 20);
  // By now the camera is already turned. Saving the view again here would lose the user's yaw of
  // 30 and pitch of 20.
  run(ChooseClipShape{ClipShape::Circle});
  EXPECT_TRUE(clip.range_points.empty()) << "the half-drawn shape goes";
  ASSERT_TRUE(app.view.saved_view);
  EXPECT_EQ(app.view.saved_view->yaw, before.yaw) << "the view of the first tool stays saved";
  EXPECT_EQ(app.view.saved_view->pitch, before.pitch);

  // Locked: nothing saved or turned, but the section plane still moves.
  AppState locked;
  locked.view.view_locked = true;
  locked.view.camera = before;
  // Halfway between -4 and 2 is -1, the plane height expected below.
  locked.view.cloud_box.min.z = -4, locked.view.cloud_box.max.z = 2;
  choose_clip_shape(locked, ClipShape::Section);
  EXPECT_FALSE(locked.view.saved_view);
  EXPECT_EQ(locked.view.camera.pitch, before.pitch);
  EXPECT_EQ(locked.tabs.of<ClipTab>().plane_height, -1);

  // A section line keeps the view across it: the saved view is dropped.
  clip.section_width = 0;
  ASSERT_TRUE(set_section_line(app, {0, 0}, {4, 0}));
  EXPECT_FALSE(app.view.saved_view);
  const auto& band = std::get<PolygonShape>(*clip.range_shape).vertices;
  // The line runs along x, so the distance in y between corners 0 and 3 is the band's width.
  EXPECT_DOUBLE_EQ(band[0].y - band[3].y, kMinSectionWidth);
}

TEST_F(SelectionCommands, ASelectionToolEndsTheRangeToolAndMeasuring) {
  MeasureTab& m = app.tabs.of<MeasureTab>();
  m.measure_pick_mode = true;
  ClipTab& clip = app.tabs.of<ClipTab>();
  clip.clip_shape = ClipShape::Polygon;
  clip.range_points = {{0, 0}};
  // The second field says whether the tool adds marks. It ends up in view.tools.select_adds,
  // checked below.
  run(ChooseSelectShape{SelectShape::Freehand, false});
  EXPECT_FALSE(m.measure_pick_mode);
  EXPECT_EQ(clip.clip_shape, ClipShape::None);
  EXPECT_TRUE(clip.range_points.empty());
  EXPECT_FALSE(app.view.tools.select_adds);
  run(ChooseSelectShape{SelectShape::None, false});
  EXPECT_EQ(app.tabs.select_shape, SelectShape::None);
}

TEST_F(SelectionCommands, NewClassTakesTheMarkedPointsAndTheListChoosesIt) {
  app.work.selection_mask.assign(10, 0);
  app.work.selection_mask[7] = app.work.selection_mask[8] = 1;
  // The edit history is set up for the ten points before the class change is run.
  reset_history(app.work.edits, 10);
  run(ReclassToNewClass{});
  // The new class is 11, although lower numbers such as 3 hold no points in this cloud either.
  EXPECT_EQ(app.tabs.class_choices.target, 11);
  EXPECT_EQ(app.work.cloud->classes[7], 11);
  EXPECT_EQ(app.work.cloud->classes[8], 11);
  // Point 6 carried no mark and keeps its class, while the marks themselves are used up by the
  // move.
  EXPECT_EQ(app.work.cloud->classes[6], 6);
  EXPECT_TRUE(app.work.selection_mask.empty());
}

TEST_F(SelectionCommands, TinToolsRefuseWithoutATinAndAboveTheEditableEdges) {
  run(SetTinTool{TinTool::FillHole});
  EXPECT_EQ(app.tabs.of<TinTab>().tool, TinTool::None);
  EXPECT_EQ(app.messages.tin_popup_text, kNoTinText);

  app.messages.tin_popup_text.reset();
  // The refusal needs only the number of edges and the coarse copy, so the TIN has neither
  // vertices nor faces.
  TinData tin;
  tin.edges.resize(1500);
  tin.display = TinDisplayCopy{};
  app.work.active_tin = std::move(tin);
  // Lowers the limit to 1000 edges, which the 1500 above exceed.
  app.selftest.plan.max_edges = kMinEditableEdges;
  run(SetTinTool{TinTool::FlipEdge});
  EXPECT_EQ(app.tabs.of<TinTab>().tool, TinTool::None);
  ASSERT_TRUE(app.messages.tin_popup_text);
  EXPECT_TRUE(app.messages.tin_popup_text->starts_with(
      "この三角網は辺が 1500 本あり、編集できる上限（1000 本）を超えています。"))
      << *app.messages.tin_popup_text;
  EXPECT_TRUE(app.work.active_tin->display) << "the coarse copy stays drawn";

  app.work.active_tin->display.reset();  // an edit grew it past the limit
  run(SetTinTool{TinTool::FlipEdge});
  EXPECT_EQ(app.tabs.of<TinTab>().tool, TinTool::None);
  // Exactly 1000 edges is still allowed: the limit is inclusive.
  app.work.active_tin->edges.resize(1000);
  run(SetTinTool{TinTool::FlipEdge});
  EXPECT_EQ(app.tabs.of<TinTab>().tool, TinTool::FlipEdge);
}

}  // namespace
}  // namespace zelphar
