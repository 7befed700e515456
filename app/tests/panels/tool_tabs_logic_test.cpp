// The decisions of the clipping, filter, density and TIN pages as tables.

#include "panels/tool_tabs_logic.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "state/app_state.h"
#include "support/app_fixture.h"

namespace zelphar {
namespace {

// The last case has enough vertices but is not a polygon, so the count alone does not make a shape
// closable.
TEST(ToolTabsLogic, APolygonIsClosableFromThreeVertices) {
  const struct {
    bool polygon;
    size_t vertices;
    bool closable;
  } cases[] = {{true, 0, false}, {true, 2, false}, {true, 3, true}, {true, 64, true}, {false, 5, false}};
  for (const auto& c : cases) EXPECT_EQ(polygon_closable(c.polygon, c.vertices), c.closable) << c.vertices;
}

// The numbers are `FilterKind` values in the order the buttons appear, so moving a button within
// its group fails the test as well as moving it to another group.
TEST(ToolTabsLogic, FilterGroupsHoldEveryToolOnceWithItsCaptionAndHoverText) {
  const struct {
    const char* title;
    std::vector<int> tools;
  } groups[] = {{"分類", {0, 13, 18}},
                {"地面", {8, 14, 11, 10, 9}},
                {"不要な点", {1, 2, 3, 7}},
                {"地物", {16, 17, 15}},
                {"間引き・色", {4, 5, 6, 12}}};
  // Stops the test here on a different group count, because the loop below indexes both lists with
  // the same `g`.
  ASSERT_EQ(filter_tool_groups().size(), std::size(groups));
  std::set<int> seen;
  for (size_t g = 0; g < std::size(groups); ++g) {
    const FilterToolGroup& got = filter_tool_groups()[g];
    EXPECT_STREQ(got.title, groups[g].title);
    std::vector<int> tools;
    for (const FilterKind k : got.tools) {
      tools.push_back(static_cast<int>(k));
      // `insert` reports false for a value already in the set, which catches a tool listed twice.
      EXPECT_TRUE(seen.insert(static_cast<int>(k)).second) << "in two groups: " << static_cast<int>(k);
    }
    EXPECT_EQ(tools, groups[g].tools) << groups[g].title;
  }
  // With repeats excluded above, an equal count means that no tool is missing: 3 + 5 + 4 + 3 + 4 =
  // 19.
  EXPECT_EQ(seen.size(), static_cast<size_t>(kFilterKindCount));

  // Rows are looked up by the numeric value of `FilterKind`, not by group order. A new kind needs
  // its row at the matching index, or the loop below would read the wrong text or run past the
  // table.
  const struct {
    const char* caption;
    const char* hover;
  } texts[] = {{"自動分類", "自動分類（地面→擁壁→要確認まで）"},
               {"半径ノイズ", "ノイズ（半径内の点数）"},
               {"統計ノイズ", "ノイズ（統計：SOR）"},
               {"低位ノイズ", "低位ノイズ（地下の点）"},
               {"格子", "格子（1格子に1点残す）"},
               {"近傍点", "近傍点（間隔をそろえる）"},
               {"均等", "均等間引き"},
               {"重複点", "重複点"},
               {"地表面", "地表面（地面でない点を印）"},
               {"構造物", "構造物の面（擁壁・急斜面を印）"},
               {"要確認", "要確認（岩などの穴の候補を印）"},
               {"擁壁", "擁壁・斜面を地面に（地面にする点を印）"},
               {"色指定", "カラー（指定した色の点を印）"},
               {"自動", "自動（ノイズ→地表面）"},
               {"浮いた地面", "浮いた地面（木・屋根を印）"},
               {"高さ", "地面からの高さ（草・木の分け用に範囲を印）"},
               {"建物", "建物（屋根のなめらかな面を印）"},
               {"電線", "電線（細く水平に伸びる点を印）"},
               {"地物分類", "地物の自動分類（建物・電線・草・木）"}};
  for (int k = 0; k < kFilterKindCount; ++k) {
    const FilterToolTitles& t = filter_tool_titles(static_cast<FilterKind>(k));
    EXPECT_STREQ(t.caption, texts[k].caption) << k;
    EXPECT_STREQ(t.title, texts[k].hover) << k;
  }
}

TEST(ToolTabsLogic, AFilterButtonOpensSwitchesAndClosesTheWindow) {
  using K = FilterKind;
  // A click closes the window only if it is open and already shows that tool. In the last case the
  // tool matches but the window is closed, so it opens. Closing keeps the tool as the shown one.
  const struct {
    bool open;
    K shown, clicked;
    FilterWindowChoice after;
  } cases[] = {
      {false, K::RadiusNoise, K::Ground, {true, K::Ground}},
      {true, K::Ground, K::AutoGround, {true, K::AutoGround}},
      {true, K::AutoGround, K::AutoGround, {false, K::AutoGround}},
      {false, K::AutoGround, K::AutoGround, {true, K::AutoGround}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(filter_button_click(c.open, c.shown, c.clicked), c.after) << static_cast<int>(c.clicked);
}

// At most one tool is active: clicking another replaces it directly, and clicking the active one
// leaves none.
TEST(ToolTabsLogic, TinToolClicksSwitchOffTheShownTool) {
  EXPECT_EQ(tin_tool_after_click(TinTool::None, TinTool::FillHole), TinTool::FillHole);
  EXPECT_EQ(tin_tool_after_click(TinTool::FlipEdge, TinTool::DeleteFace), TinTool::DeleteFace);
  EXPECT_EQ(tin_tool_after_click(TinTool::CreateFace, TinTool::CreateFace), TinTool::None);
}

TEST(ToolTabsLogic, TinPageButtonsFollowTheCloudTinLayersAndJobs) {
  AppState none;
  TinPageButtons b;
  b.import_drawing = true;
  // Compares the whole struct, so a button that becomes enabled without a cloud fails here even if
  // no line names it.
  EXPECT_EQ(tin_page_buttons(none), b) << "without a cloud only the drawing import";

  AppState app;
  app.work.cloud = zelphar_test::line_cloud(3);
  // A hidden layer still counts as a drawing layer, but saving needs at least one visible layer.
  CadLayer hidden;
  hidden.name = "道路";
  hidden.visible = false;
  app.work.drawing_layers = {hidden};
  b = tin_page_buttons(app);
  EXPECT_TRUE(b.add_layer && b.import_landxml && b.auto_lines && b.draw_line && b.edit_lines);
  EXPECT_FALSE(b.save_drawing) << "every layer hidden";
  EXPECT_FALSE(b.tin_results || b.export_landxml || b.undo_tin_edit_shown || b.confirm_line_shown);
  EXPECT_FALSE(b.line_sub_tools_shown || b.undo_line_edit_shown);

  // Turns on the remaining conditions together: a visible layer, a TIN, line drawing and line
  // editing.
  app.work.drawing_layers[0].visible = true;
  app.work.active_tin = TinData{};
  app.view.tools.line_draw_mode = true;
  app.overlays.line_tools.edit = true;
  b = tin_page_buttons(app);
  EXPECT_TRUE(b.save_drawing && b.tin_results && b.export_landxml && b.confirm_line_shown);
  EXPECT_FALSE(b.line_sub_tools_shown) << "no line picked yet";
  // The line sub tools need both the edit mode and a picked line. Edit mode is already on, so the
  // pick alone makes them appear.
  app.overlays.drawing.selected_line = LineRef{};
  EXPECT_TRUE(tin_page_buttons(app).line_sub_tools_shown);
}

}  // namespace
}  // namespace zelphar
