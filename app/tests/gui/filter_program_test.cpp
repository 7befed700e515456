// The filter tools as the user meets them: a tool chosen on the フィルタ page, its
// parameters edited in the filter window, the run started there and its result applied
// by the program's own frame loop; then undone with 戻る.

#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <numeric>
#include <string>
#include <vector>

#include "gui/program_steps.h"
#include "jobs/filter_scene.h"
#include "zelphar/save.h"

namespace zelphar {
namespace {

using namespace program_steps;

// A made-up scene with known ground points is saved as the cloud, so the filters' results can be
// judged point by point against it. The tests start a tool from the panel, run it in the filter
// window and wait until its job is gone and a message or result can be read. The judging relies on
// the loaded cloud keeping the scene's point order, since both are read with the same index.
constexpr const char* kFilterWindow = "###filter_window";

class FilterProgram : public ProgramRun {
 protected:
  void SetUp() override {
    ProgramRun::SetUp();
    const std::vector<Vec3f>& p = scene.cloud.positions;
    ASSERT_TRUE(save_las_from_memory(las, {20'000, -100'000, 30}, p, scene.cloud.classes, nullptr, nullptr,
                                     no_progress()));
  }

  // Ground points the run left out of class 2, and other points it put there.
  std::pair<size_t, size_t> ground_misses(const std::vector<uint8_t>& classes) const {
    // Each bool adds 0 or 1. A ground point in another class counts as missed, a point of another
    // kind in class 2 as wrong, so a perfect result is {0, 0}.
    size_t missed = 0, wrong = 0;
    for (size_t i = 0; i < classes.size(); ++i) {
      missed += scene.is_ground[i] && classes[i] != 2;
      wrong += !scene.is_ground[i] && classes[i] == 2;
    }
    return {missed, wrong};
  }

  const zelphar_test::FilterScene scene = zelphar_test::filter_scene();
};

size_t marked(const AppState& s) {
  // An empty mask gives 0, the same as a mask with no point marked.
  return static_cast<size_t>(std::count(s.work.selection_mask.begin(), s.work.selection_mask.end(), 1));
}

// The drag field of the parameter row `row` in the filter window's rows.
WidgetId row_field(int row) {
  // The id is built as ImGui does it: the row number is hashed with the window's id as seed, then
  // the label with that result. The rows are in a child window, so other windows get 0, which is
  // no widget.
  return [row](ImGuiWindow* c) {
    if (std::string(c->Name).find("##filter_rows") == std::string::npos) return ImGuiID{0};
    return ImHashStr("##v", 0, ImHashData(&row, sizeof(row), c->ID));
  };
}

TEST_F(FilterProgram, GroundToolMarksWhatIsNotGroundAndTheMarksAreCleared) {
  std::string message, window_title;
  size_t marks = 0, roof_marked = 0, roof = 0, ground_marked = 0, after_clear = 1;
  bool invalid_window = false;
  run(ToolTab::Filter, {click("##tool_panel", "地表面", "地面"), until([&](const AppState& s) {
                          ImGuiWindow* w = ImGui::FindWindowByName(kFilterWindow);
                          if (!w || !w->WasActive) return false;
                          // ImGui shows only the part of a name before "###" and takes the id from
                          // the rest, so the title can change with the tool while the window is
                          // still found.
                          window_title = std::string(w->Name).substr(0, std::string(w->Name).find("###"));
                          return s.tabs.of<FilterTab>().kind == FilterKind::Ground;
                        }),
                        click(kFilterWindow, "フィルタを実行"), until([&](const AppState& s) {
                          // An absent job alone could mean that the run has not begun, so a
                          // message is required too. Returning here also keeps the sums below from
                          // being added up over several frames.
                          if (s.jobs.filter || !s.work.cloud || s.messages.operation_message.empty())
                            return false;
                          message = s.messages.operation_message;
                          marks = marked(s);
                          // Roof points are recognised by height: within 0.1 of 6 above the
                          // terrain at (26, 20), and not ground.
                          const double roof_z = zelphar_test::scene_terrain(26, 20) + 6.0;
                          for (size_t i = 0; i < scene.cloud.size(); ++i) {
                            const bool is_roof =
                                std::abs(scene.cloud.positions[i].z - roof_z) < 0.1 && !scene.is_ground[i];
                            roof += is_roof;
                            // The mask may be shorter than the cloud, or empty, so the index is
                            // checked first.
                            const bool m = i < s.work.selection_mask.size() && s.work.selection_mask[i];
                            roof_marked += is_roof && m;
                            ground_marked += scene.is_ground[i] && m;
                          }
                          invalid_window = s.tabs.of<FilterTab>().invalid_window_open;
                          return true;
                        }),
                        click("無効点", "印を外す"), until([&](const AppState& s) {
                          after_clear = marked(s);
                          return after_clear == 0;
                        })});
  EXPECT_EQ(window_title, "地表面（地面でない点を印）");
  EXPECT_EQ(message, format_text("無効点: {} 点", marks));
  // Without this, the next check could pass as 0 equal to 0.
  EXPECT_GT(roof, 0u);
  EXPECT_EQ(roof_marked, roof);
  // A few ground points may be marked, but fewer than one in a hundred.
  EXPECT_LT(ground_marked, scene.cloud.size() / 100);
  EXPECT_TRUE(invalid_window);
  EXPECT_EQ(after_clear, 0u);
}

TEST_F(FilterProgram, GroundChainRunsStepByStepAndIsUndoneToTheStart) {
  std::string summary;
  std::vector<uint8_t> classes;
  std::vector<uint8_t> undone;
  int undo_clicks = 0;
  // 戻る until nothing is left to undo, each press a click of its own.
  auto undo_all = [&, press = std::make_shared<std::optional<Step>>()](App& app) {
    if (!app.state.work.edits.can_undo() && !*press) return true;
    if (!*press) *press = click("##tool_panel", "戻る", "履歴");
    if ((**press)(app)) {
      press->reset();
      ++undo_clicks;
    }
    return false;
  };
  run(ToolTab::Filter, {click("##tool_panel", "自動分類", "分類"), click(kFilterWindow, "フィルタを実行"),
                        until([&](const AppState& s) {
                          // The chain runs several filters, so it must have ended as well as the
                          // current job.
                          if (s.jobs.filter || s.jobs.filter_chain.running || !s.work.cloud) return false;
                          summary = s.messages.operation_message;
                          classes = s.work.cloud->classes;
                          return true;
                        }),
                        undo_all, until([&](const AppState& s) {
                          if (!s.work.cloud) return false;
                          undone = s.work.cloud->classes;
                          return true;
                        })});
  // The ground step (the ground tool, kind 8) ran first.
  EXPECT_TRUE(summary.starts_with("自動分類が終わりました: 地面 ")) << summary;
  // The sizes must match before the classes are compared by index with the scene.
  ASSERT_EQ(classes.size(), scene.cloud.size());
  const auto [missed, wrong] = ground_misses(classes);
  EXPECT_LT(missed, scene.cloud.size() / 50);
  EXPECT_LT(wrong, scene.cloud.size() / 100);
  // At least two clicks show that the chain's steps are undone separately and not as one edit.
  EXPECT_GE(undo_clicks, 2);
  EXPECT_EQ(undone, scene.cloud.classes);
}

TEST_F(FilterProgram, BandTypedAboveItsTopIsRefusedByTheRun) {
  double band_min = 0;
  std::string message;
  // Row 0 holds the lower limit. The double click turns ImGui's drag field into a text field, so
  // the number can be typed.
  run(ToolTab::Filter, {click("##tool_panel", "高さ", "地物"), click_widget(kFilterWindow, row_field(0), 2),
                        type_and_enter("5"), until([&](const AppState& s) {
                          band_min = s.tabs.of<FilterTab>().params.band_min;
                          // The field accepts 5 although it is above the upper limit; the refusal
                          // comes only when the filter is run. Comparing with == is exact here,
                          // since 5 has an exact floating-point value.
                          return band_min == 5;
                        }),
                        click(kFilterWindow, "フィルタを実行"), until([&](const AppState& s) {
                          if (s.jobs.filter || s.messages.operation_message.empty()) return false;
                          message = s.messages.operation_message;
                          return true;
                        })});
  EXPECT_EQ(band_min, 5);
  EXPECT_NE(message.find("高さの範囲が正しくありません（最小が最大より大きい）"), std::string::npos)
      << message;
}

}  // namespace
}  // namespace zelphar
