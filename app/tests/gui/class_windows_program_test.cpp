// The class windows as the user meets them: a class added on the class panel, the range
// change of 分類を変える with its source and target chosen in the combo boxes, and the
// selected-points section's buttons, all through ImGui's input path.

#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>

#include "gui/program_steps.h"

namespace zelphar {
namespace {

using namespace program_steps;

constexpr const char* kWindow = "分類を変える";
constexpr const char* kPopup = "##Combo_00";

// The entry `index` of the open combo box's list, labelled `label`.
WidgetId combo_entry(int index, std::string label) {
  return
      [=](ImGuiWindow* c) { return ImHashStr(label.c_str(), 0, ImHashData(&index, sizeof(index), c->ID)); };
}

size_t count_of(const AppState& s, uint8_t code) {
  return static_cast<size_t>(std::count(s.work.cloud->classes.begin(), s.work.cloud->classes.end(), code));
}

class ClassWindowsProgram : public ProgramRun {
 protected:
  void SetUp() override {
    ProgramRun::SetUp();
    ASSERT_TRUE(write_slope_las(las, 10, {5000, 6000, 20}));
  }
};

TEST_F(ClassWindowsProgram, RangeChangeAndSelectedPointsMoveThroughTheWindow) {
  std::string message, chip_after_clear;
  size_t moved = 0, selected_moved = 0, left_selected = 1;
  bool data_open = false;
  run(ToolTab::Clip,
      {click("##info_panel", "データ"), until([&](const AppState&) {
         ImGuiWindow* w = ImGui::FindWindowByName("##info_panel");
         data_open = w && w->StateStorage.GetInt(ImHashStr("データ", 0, w->ID)) != 0;
         return data_open;
       }),
       click("##class_panel", "＋ 新しい分類"),
       until([](const AppState& s) { return !s.work.extra_classes.empty(); }),
       // The range comes from the clipping page's tools; the window from its 分類を変える.
       [](App& app) {
         float x = 1e9f, y = 1e9f;
         for (const Vec3f& p : app.state.work.cloud->positions) x = std::min(x, p.x), y = std::min(y, p.y);
         // the first 4 points of the first 2 rows
         app.state.tabs.of<ClipTab>().range_shape = RectangleShape{x - 0.5, y - 0.5, x + 3.5, y + 1.5};
         app.state.view.change_class_open = true;
         return true;
       },
       click(kWindow, "分類を変える（範囲ぜんぶ）"), click(kWindow, "##edit_to"),
       click_widget(kPopup, combo_entry(1, "新しい分類(11)")),
       until([](const AppState& s) { return s.tabs.class_choices.target == 11; }),
       click(kWindow, "##edit_from"), click_widget(kPopup, combo_entry(1, "地面(2)")),
       until([](const AppState& s) { return s.tabs.class_choices.change_from == 2; }), click(kWindow, "実行"),
       until([&](const AppState& s) {
         if (s.messages.operation_message.empty()) return false;
         message = s.messages.operation_message;
         moved = count_of(s, 11);
         return true;
       }),
       // Points flagged by a filter or a drawn selection; 選択を外す empties the flags.
       [](App& app) {
         app.state.work.selection_mask.assign(100, 0);
         app.state.work.selection_mask[50] = app.state.work.selection_mask[51] = 1;
         return true;
       },
       click(kWindow, "選択を外す"), until([&](const AppState& s) {
         left_selected = s.work.selection_mask.size();
         return s.work.selection_mask.empty();
       }),
       [](App& app) {
         app.state.work.selection_mask.assign(100, 0);
         app.state.work.selection_mask[90] = 1;
         return true;
       },
       click(kWindow, "分類にする"), until([&](const AppState& s) {
         selected_moved = count_of(s, 11);
         return s.work.selection_mask.empty() && selected_moved == 9;
       })});
  EXPECT_TRUE(data_open);
  EXPECT_EQ(message, "8 点の分類を変えました");
  EXPECT_EQ(moved, 8u);
  EXPECT_EQ(left_selected, 0u);
  EXPECT_EQ(selected_moved, 9u);
}

}  // namespace
}  // namespace zelphar
