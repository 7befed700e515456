// Measuring and flight routes as the user meets them: the program's own frame loop under
// the offscreen driver, the pointer and the keys fed through ImGui's input, the points
// clicked in the 3-D view where they are drawn, and the save dialog answered by a fake
// zenity; then the report read back and the route as the panel left it.

#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "dialogs/measurement_window_logic.h"
#include "gui/program_steps.h"
#include "view/view_coords.h"
#include "zelphar/safe_publish.h"
#include "zelphar/text_format.h"

namespace zelphar {
namespace {

constexpr double kNorth = -100'000, kEast = 20'000;
constexpr int kSide = 40;

uint32_t grid_id(int x, int y) {
  return static_cast<uint32_t>(y * kSide + x);
}

// Moves to where the view draws the point, presses and releases there, then waits past
// the double-click time so that the next click is a click of its own.
Step click_point(uint32_t id) {
  auto frame = std::make_shared<int>(0);
  return [=](App& app) {
    const int f = (*frame)++;
    if (f == 0) {
      const Vec3f& p = app.state.work.cloud->positions[id];
      const std::optional<ScreenPoint> at = project_to_screen(view_frame_of(app.state), p);
      if (!at) return false;
      pointer().pos = ImVec2(at->x, at->y);
    }
    pointer().down = f == 2;
    return f > 30;
  };
}

// The id of a widget labelled `label` under the ids `scopes` pushed in a window; the
// label may be known only once the program runs.
WidgetId scoped(std::vector<std::string> scopes, std::optional<int> index,
                std::shared_ptr<std::string> label) {
  return [=](ImGuiWindow* c) {
    ImGuiID seed = c->ID;
    for (const std::string& s : scopes) seed = ImHashStr(s.c_str(), 0, seed);
    if (index) seed = ImHashData(&*index, sizeof(int), seed);
    return ImHashStr(label->c_str(), 0, seed);
  };
}

std::vector<std::string> split(const std::string& text, const std::string& by) {
  std::vector<std::string> out;
  size_t at = 0;
  for (size_t next; (next = text.find(by, at)) != std::string::npos; at = next + by.size())
    out.push_back(text.substr(at, next - at));
  out.push_back(text.substr(at));
  return out;
}

class MeasureProgram : public ProgramRun {
 protected:
  void SetUp() override {
    ProgramRun::SetUp();
    ASSERT_TRUE(write_slope_las(las, kSide, {kEast, kNorth, 30}));
  }
};

TEST_F(MeasureProgram, MeasuresADistanceAndAnAngleAndWritesTheReport) {
  const std::string csv = home.file("計測値.csv");
  const uint32_t a = grid_id(12, 20), b = grid_id(24, 20), c = grid_id(18, 26);
  std::string saved, refusal;
  const auto label = std::make_shared<std::string>();
  bool window_shown = false, hidden = false;
  run(ToolTab::Measure,
      {click("##tool_panel", "2点間距離", "距離と角度"), click_point(a), click_point(b),
       click("##tool_panel", "登録", "距離と角度"),
       until([](const AppState& s) { return s.work.two_point_measurements.size() == 1; }),
       click("##tool_panel", "角度", "距離と角度"), click_point(a), click_point(c), click_point(b),
       click("##tool_panel", "登録", "距離と角度"), until([&](const AppState& s) {
         if (s.work.measurements.size() != 1) return false;
         *label = distance_row_label(s.work.two_point_measurements[0], 0);
         ImGuiWindow* w = ImGui::FindWindowByName("計測");
         window_shown = w && w->WasActive;
         return true;
       }),
       // The distance's check box in the window hides it in the view, and shows it again.
       click_widget("計測", scoped({"distance"}, 0, label)),
       until([&](const AppState& s) { return hidden = !s.work.two_point_measurements[0].visible; }),
       click_widget("計測", scoped({"distance"}, 0, label)),
       until([](const AppState& s) { return s.work.two_point_measurements[0].visible; }),
       then([&] { answer_dialog_with(csv); }), click("計測", kSaveMeasurementsLabel),
       until([&](const AppState& s) {
         saved = s.messages.operation_message;
         return !saved.empty();
       }),
       click("計測", kSaveMeasurementsLabel), until([&](const AppState& s) {
         refusal = s.messages.operation_message;
         return refusal != saved;
       })});
  EXPECT_TRUE(window_shown);
  EXPECT_TRUE(hidden);
  EXPECT_EQ(saved, "保存しました: " + csv);
  EXPECT_EQ(refusal, std::string("保存できませんでした: ") + kNewFileExistsText);

  // The report read back: the BOM, the distance table, a blank line, the angle table.
  const std::string report = read_all(csv);
  ASSERT_TRUE(report.starts_with("\xEF\xBB\xBF")) << report;
  const std::vector<std::string> lines = split(report.substr(3), "\r\n");
  ASSERT_EQ(lines.size(), 6u) << report;
  EXPECT_TRUE(lines[0].starts_with("番号,点1 X,点1 Y,点1 標高,")) << lines[0];
  // The slope cloud: point (x, y) lies at (east + x, north + y, 30 + 0.2 x); LAS is X = east.
  const std::vector<std::string> d = split(lines[1], ",");
  ASSERT_EQ(d.size(), 12u);
  EXPECT_EQ(d[0], "1");
  EXPECT_EQ(d[1], fixed(kEast + 12, 3));
  EXPECT_EQ(d[2], fixed(kNorth + 20, 3));
  EXPECT_EQ(d[4], fixed(kEast + 24, 3));
  EXPECT_NEAR(std::stod(d[8]), 12.0, 1e-3);   // horizontal
  EXPECT_NEAR(std::stod(d[9]), 2.4, 1e-3);    // height difference
  EXPECT_NEAR(std::stod(d[10]), 20.0, 1e-3);  // slope %
  EXPECT_EQ(lines[2], "");
  EXPECT_EQ(lines[3], "番号,種類,結果,点の座標（順に）");
  EXPECT_TRUE(lines[4].starts_with("1,角度,\"")) << lines[4];
  EXPECT_NE(lines[4].find(fixed(kEast + 18, 3) + " " + fixed(kNorth + 26, 3)), std::string::npos) << lines[4];
  EXPECT_EQ(lines[5], "");
}

TEST_F(MeasureProgram, ARouteTakesATypedTakeOffElevationButNotAnInfiniteOne) {
  const std::string kml = home.file("route.kml");
  write_route_kml(kml, kEast, kNorth, "relativeToGround");
  const WidgetId take_off = scoped({}, 0, std::make_shared<std::string>("##take_off"));
  double typed = 0, after_huge = 0;
  std::string summary;
  run(ToolTab::File,
      {as_a_user(), then([&] { answer_dialog_with(kml); }), click("##tool_panel", "開く…", "ファイル"),
       until(
           [](const AppState& s) { return !s.work.flight_routes.empty() && s.overlays.flight_route_window; }),
       click("###message_window", "閉じる"),
       // A double click turns the drag field into a text field with its text selected.
       click_widget("飛行ルート（KML）", take_off, 2), type_and_enter("45.5"), until([&](const AppState& s) {
         typed = s.work.flight_routes[0].take_off_elevation;
         return typed == 45.5;
       }),
       // The field takes only the characters of numbers; a number past the range of a
       // double reads as infinity.
       click_widget("飛行ルート（KML）", take_off, 2), type_and_enter("1e999"), then([] {}), then([] {}),
       until([&](const AppState& s) {
         after_huge = s.work.flight_routes[0].take_off_elevation;
         ImGuiWindow* w = ImGui::FindWindowByName("飛行ルート（KML）");
         return w && w->WasActive && GImGui->ActiveId == 0;
       })});
  EXPECT_EQ(typed, 45.5);
  EXPECT_EQ(after_huge, 45.5) << "a value that is not finite is refused";
}

}  // namespace
}  // namespace zelphar
