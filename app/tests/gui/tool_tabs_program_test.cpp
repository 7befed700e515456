// The clipping, filter, density and TIN pages as the user meets them: the program's own
// frame loop under the offscreen driver, the buttons pressed and the view clicked and
// dragged through ImGui's input, and the work checked after each step.

#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "commands/selection_commands.h"
#include "commands/tin_commands.h"
#include "gui/program_steps.h"
#include "zelphar/tin_build.h"

namespace zelphar {
namespace {

using namespace program_steps;

// The point at the fractions (fx, fy) of the 3-D view's rectangle.
ImVec2 in_view(const AppState& s, float fx, float fy) {
  // The rectangle is left, top, right, bottom. With left 100 and right 900, a fraction of 0.3
  // gives x = 100 + 800 * 0.3 = 340.
  const auto& r = s.view.view_rect;
  return ImVec2(r[0] + (r[2] - r[0]) * fx, r[1] + (r[3] - r[1]) * fy);
}

// A press and release of the primary button at a point of the view.
Step click_view(float fx, float fy) {
  // The count sits behind a shared pointer because the lambda's own captures are const, and copies
  // of the Step then share it. A Step made once therefore runs once; a second click needs a new
  // call.
  auto frame = std::make_shared<int>(0);
  return [=](App& app) {
    const int f = (*frame)++;
    pointer().pos = in_view(app.state, fx, fy);
    // Two frames of hovering come first so that ImGui knows what lies under the pointer, then
    // frames 2 and 3 hold the button. Frames 4 to 7 leave it released, and the step ends on the
    // last of them.
    pointer().down = f >= 2 && f < 4;
    return f > 6;
  };
}

// The primary button held from one point of the view to another, a few pixels a frame.
Step drag_view(float fx0, float fy0, float fx1, float fy1) {
  constexpr int kMoves = 12;
  auto frame = std::make_shared<int>(0);
  return [=](App& app) {
    const int f = (*frame)++;
    // The pointer waits at the start until frame 2, is halfway at frame 8 (6 / 12) and reaches the
    // end at frame 14, where the clamp holds it.
    const float t = std::clamp(static_cast<float>(f - 2) / kMoves, 0.0f, 1.0f);
    const ImVec2 a = in_view(app.state, fx0, fy0), b = in_view(app.state, fx1, fy1);
    pointer().pos = ImVec2(a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t);
    // The press falls on frame 1, before any movement, so the drag begins exactly at the first
    // point. The button stays down through frame 15, past the arrival at 14, and the step runs on
    // to frame 20 with it released.
    pointer().down = f >= 1 && f < kMoves + 4;
    return f > kMoves + 7;
  };
}

size_t marked(const AppState& s) {
  return static_cast<size_t>(std::count(s.work.selection_mask.begin(), s.work.selection_mask.end(), 1));
}

// Gives each test the same LAS file of 40 by 40 points, so 1,600 is the whole cloud in the bounds
// checked below. The file is written before a test calls run(), and a failed write stops the test
// there.
class ToolTabsProgram : public ProgramRun {
 protected:
  void SetUp() override {
    ProgramRun::SetUp();
    ASSERT_TRUE(write_slope_las(las, 40, {20'000, -100'000, 30}));
  }
};

TEST_F(ToolTabsProgram, ClippingPageDrawsARangeAndSelectsPointsInTheView) {
  double pitch_before = 0, pitch_drawing = 0, pitch_after = 0;
  bool range = false, change_class = false;
  // after_clear starts at 1 so that a wait that never ran cannot pass the final check for 0.
  size_t selected = 0, after_clear = 1;
  std::string message;
  const Step back = [](App& app) {
    app.state.view.camera.pitch = 30;  // a slanted view that the range tool turns down
    return true;
  };
  run(ToolTab::Clip, {back, until([&](const AppState& s) {
                        // Returns true at once: this step takes a reading and does not wait.
                        pitch_before = s.view.camera.pitch;
                        return true;
                      }),
                      click_tool("四角", "範囲を決める"), until([&](const AppState& s) {
                        pitch_drawing = s.view.camera.pitch;
                        return s.tabs.of<ClipTab>().clip_shape == ClipShape::Rectangle;
                      }),
                      click_view(0.35f, 0.35f), click_view(0.65f, 0.65f), until([&](const AppState& s) {
                        const ClipTab& clip = s.tabs.of<ClipTab>();
                        range = clip.range_shape.has_value() &&
                                std::holds_alternative<RectangleShape>(*clip.range_shape);
                        pitch_after = s.view.camera.pitch;
                        // The saved view must be gone as well as the tool, since pitch_after is
                        // compared with the pitch from before the drawing.
                        return clip.clip_shape == ClipShape::None && !s.view.saved_view;
                      }),
                      click_tool("円", "点を選ぶ（3D）"),
                      until([](const AppState& s) { return s.tabs.select_shape == SelectShape::Circle; }),
                      drag_view(0.5f, 0.5f, 0.9f, 0.5f), until([&](const AppState& s) {
                        // The count, the message and the window flag are read in one call, so they
                        // belong to the same moment.
                        selected = marked(s);
                        message = s.messages.operation_message;
                        change_class = s.view.change_class_open;
                        return selected > 0;
                      }),
                      click_tool("全て外す", "点を選ぶ（3D）"), until([&](const AppState& s) {
                        after_clear = marked(s);
                        return after_clear == 0;
                      }),
                      click_tool("終了", "点を選ぶ（3D）"),
                      until([](const AppState& s) { return s.tabs.select_shape == SelectShape::None; }),
                      click_tool("範囲を消す", "操作"),
                      until([](const AppState& s) { return !s.tabs.of<ClipTab>().range_shape; })});
  EXPECT_EQ(pitch_before, 30);
  EXPECT_EQ(pitch_drawing, 89.9);
  EXPECT_EQ(pitch_after, 30) << "the view comes back once the rectangle is drawn";
  EXPECT_TRUE(range);
  // Only the points inside the range are drawn, so the circle finds them alone.
  EXPECT_GT(selected, 0u);
  EXPECT_LT(selected, 1600u);
  EXPECT_TRUE(message.starts_with("引いた形の " + std::to_string(selected) + " 点を選びました")) << message;
  EXPECT_TRUE(change_class);
  EXPECT_EQ(after_clear, 0u);
}

// The density page moves the selected points to the target the class windows share.
TEST_F(ToolTabsProgram, DensityPageMovesTheSelectedPointsToTheSharedTarget) {
  size_t moved = 0;
  run(ToolTab::Density, {[](App& app) {
                           // The marks are written straight into the mask, one entry a point in
                           // the cloud's order. It is sized to the cloud first, because the loop
                           // writes to indices 10 to 19.
                           app.state.work.selection_mask.assign(app.state.work.cloud->size(), 0);
                           for (size_t i = 10; i < 20; ++i) app.state.work.selection_mask[i] = 1;
                           app.state.tabs.class_choices.target = 6;
                           return true;
                         },
                         click_tool("分類にする", "選んだ点の分類を変える"), until([&](const AppState& s) {
                           const std::vector<uint8_t>& c = s.work.cloud->classes;
                           // Counts the same ten indices in the class list. The value kept is from
                           // the call that finds the mask emptied, the sign that the change is
                           // done.
                           moved = static_cast<size_t>(std::count(c.begin() + 10, c.begin() + 20, 6));
                           return s.work.selection_mask.empty();
                         })});
  EXPECT_EQ(moved, 10u);
}

TEST_F(ToolTabsProgram, APolygonRangeIsConfirmedFromItsThirdVertex) {
  size_t vertices = 0;
  // The wait for exactly two points makes sure both clicks have landed before the third vertex and
  // 確定 follow.
  run(ToolTab::Clip, {click_tool("多角形", "範囲を決める"), click_view(0.3f, 0.3f), click_view(0.7f, 0.3f),
                      until([&](const AppState& s) { return s.tabs.of<ClipTab>().range_points.size() == 2; }),
                      click_view(0.5f, 0.7f), click_tool("確定", "操作"), until([&](const AppState& s) {
                        const ClipTab& clip = s.tabs.of<ClipTab>();
                        // range_shape has to be filled before std::get may look into it, and
                        // std::get throws if the shape is not a polygon.
                        if (!clip.range_shape) return false;
                        vertices = std::get<PolygonShape>(*clip.range_shape).vertices.size();
                        return clip.clip_shape == ClipShape::None && clip.range_points.empty();
                      })});
  EXPECT_EQ(vertices, 3u);
}

TEST_F(ToolTabsProgram, FilterPageOpensSwitchesAndClosesTheWindowAndRunsATool) {
  bool opened = false, closed = false;
  std::string message;
  // The two presses of 地表面 open and then close the window; 格子 opens it again for the run. Waits
  // between them keep a press from arriving before the flag has changed.
  run(ToolTab::Filter, {click_tool("地表面", "地面"), until([&](const AppState& s) {
                          const FilterTab& t = s.tabs.of<FilterTab>();
                          opened = t.window_open && t.kind == FilterKind::Ground;
                          return opened;
                        }),
                        click_tool("地表面", "地面"), until([&](const AppState& s) {
                          closed = !s.tabs.of<FilterTab>().window_open;
                          return closed;
                        }),
                        click_tool("格子", "間引き・色"),
                        until([](const AppState& s) { return s.tabs.of<FilterTab>().window_open; }),
                        click("###filter_window", "フィルタを実行"), until([&](const AppState& s) {
                          // Either half alone could pass too soon: a message may appear while the
                          // job is still held, and no job may be held before the run has begun.
                          if (s.jobs.filter || s.messages.operation_message.empty()) return false;
                          message = s.messages.operation_message;
                          return true;
                        })});
  EXPECT_TRUE(opened);
  EXPECT_TRUE(closed);
  // One point a metre square on a one-metre grid: nothing to thin.
  EXPECT_EQ(message, "無効点: 0 点");
}

TEST_F(ToolTabsProgram, FilterPageOpensAndClosesTheColourMoveWindowAndDisarmsTheEyedropper) {
  bool opened = false;
  run(ToolTab::Filter, {click_tool("色で分類を移す", "色で分類"), until([&](const AppState& s) {
                          opened = s.tabs.of<FilterTab>().colour_move_open;
                          return opened;
                        }),
                        click("色で分類を移す", "スポイト"),
                        until([](const AppState& s) { return s.tabs.of<FilterTab>().colour_picking; }),
                        click_tool("色で分類を移す", "色で分類"), until([](const AppState& s) {
                          // The window is closed while picking is still on, so both flags have to
                          // fall with the one press.
                          const FilterTab& t = s.tabs.of<FilterTab>();
                          return !t.colour_move_open && !t.colour_picking;
                        })});
  EXPECT_TRUE(opened);
}

TEST_F(ToolTabsProgram, DensityPageMakesAGridOfItsRangeAndOpensTheResults) {
  uint64_t points = 0;
  bool results_window = false, results_closed = false;
  // The rectangle is drawn from the density page but lands in ClipTab's range_shape, which the two
  // pages share. The grid must not be made before it is there.
  run(ToolTab::Density,
      {click_tool("四角", "範囲（なければ全体）"), click_view(0.3f, 0.3f), click_view(0.7f, 0.7f),
       until([](const AppState& s) { return s.tabs.of<ClipTab>().range_shape.has_value(); }),
       click_tool("点密度作成", "作成"), click("点密度作成", "実行"), until([&](const AppState& s) {
         if (s.work.density_results.size() != 1) return false;
         points = s.work.density_results[0].stats.points;
         results_window = s.tabs.of<DensityTab>().result_window;
         return true;
       }),
       click_tool("点密度の結果", "作成"), until([&](const AppState& s) {
         // The result window opened with the grid, so pressing its button here closes it.
         results_closed = !s.tabs.of<DensityTab>().result_window;
         return results_closed;
       })});
  EXPECT_GT(points, 0u);
  EXPECT_LT(points, 1600u) << "the grid covers the range only";
  EXPECT_TRUE(results_window);
  EXPECT_TRUE(results_closed);
}

TEST_F(ToolTabsProgram, TinPageBuildsATinAndItsToolsRefuseWhatCannotBeEdited) {
  std::string no_tin, too_many;
  // Both start at a value other than the expected one, so a wait that never ran shows up.
  TinTool chosen = TinTool::None, after_second = TinTool::FlipEdge;
  const auto notice = [](std::string& into) {
    // Catches the notice text in the caller's string, which must outlive run(). An absent text
    // becomes empty and keeps the step waiting.
    return until([&into](const AppState& s) {
      into = s.messages.tin_popup_text.value_or("");
      return !into.empty();
    });
  };
  // The notice window's close box.
  const Step close_notice = click("三角網", "#CLOSE");
  // Lowers the limit to 1,000 edges, the number in the refusal text. A full triangulation of 40 by
  // 40 points has 3,120 edges along rows and columns and 1,521 diagonals, 4,641 in all, well over
  // it. The step stands after the FlipEdge presses because those need a tin that may be edited.
  const Step low_limit = [](App& app) {
    app.state.selftest.plan.max_edges = kMinEditableEdges;
    return true;
  };
  // The notice has to be closed, and its text gone, before the next button is pressed. The second
  // build uses another caption, 作り直す, since a tin already exists.
  run(ToolTab::Tin,
      {click_tool("穴埋め", "三角網の編集"), notice(no_tin), close_notice,
       until([](const AppState& s) { return !s.messages.tin_popup_text; }), click_tool("三角網作成", "作成"),
       click("三角網作成", "作成"), until([](const AppState& s) { return s.work.active_tin.has_value(); }),
       click_tool("辺の入れ替え", "三角網の編集"), until([&](const AppState& s) {
         chosen = s.tabs.of<TinTab>().tool;
         return chosen == TinTool::FlipEdge;
       }),
       click_tool("辺の入れ替え", "三角網の編集"), until([&](const AppState& s) {
         after_second = s.tabs.of<TinTab>().tool;
         return after_second == TinTool::None;
       }),
       low_limit, click_tool("三角網作成", "作成"), click("三角網作成", "作り直す"),
       until([](const AppState& s) { return s.work.active_tin && s.work.active_tin->display; }),
       click_tool("面の削除", "三角網の編集"), notice(too_many)});
  EXPECT_EQ(no_tin, kNoTinText);
  EXPECT_EQ(chosen, TinTool::FlipEdge);
  EXPECT_EQ(after_second, TinTool::None);
  EXPECT_TRUE(too_many.starts_with("この三角網は辺が ")) << too_many;
  EXPECT_NE(too_many.find("編集できる上限（1000 本）を超えています。"), std::string::npos) << too_many;
}

}  // namespace
}  // namespace zelphar
