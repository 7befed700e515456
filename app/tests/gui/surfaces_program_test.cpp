// The TIN, LandXML, density and flight-route commands as the user meets them: the
// program's own frame loop under the offscreen driver, the mouse moved and pressed
// through ImGui's input (where the platform backend puts it at the start of each frame:
// the offscreen driver gives no window the mouse focus, so the backend cannot), and the
// file dialogs answered by a fake zenity.

#include <SDL.h>
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "gui/program_steps.h"
#include "shell/app.h"
#include "support/temp_dir.h"
#include "zelphar/safe_publish.h"
#include "zelphar/save.h"
#include "zelphar/text_format.h"

namespace zelphar {
namespace {

// Each test hands run() a starting tab and a list of steps that play out over the program's
// frames. Click steps press a widget named by its window and caption. Until steps look at AppState
// repeatedly until their condition holds, copying what they saw into locals that are checked once
// run() has returned. The answer for a file dialog is put in place by a step that stands before
// the click that opens the dialog. The tests share one fixture, which writes a sloping cloud
// before run() is called.
constexpr double kNorth = -100'000, kEast = 20'000;  // where the test cloud lies, zone 9

class SurfacesProgram : public ProgramRun {
 protected:
  // The base fixture is set up first. The origin is given east before north, the reverse of the
  // constants' order, and 40 points a side make the 1,600 that the density report must show. A
  // failed ASSERT here keeps the test body from running without its cloud.
  void SetUp() override {
    ProgramRun::SetUp();
    ASSERT_TRUE(write_slope_las(las, 40, {kEast, kNorth, 30}));
  }
};

TEST_F(SurfacesProgram, BuildsATinAndExportsItAsANewLandXmlFile) {
  const std::string xml = home.file("site_三角網.xml");
  std::string first_name, export_message, refusal;
  Rgb first_colour;
  bool result_window = false;
  run(ToolTab::Tin, {click("##tool_panel", "三角網作成", "作成"), click("三角網作成", "作成"),
                     until([&](const AppState& s) {
                       // False means wait: tins[0] may be read only once the list has an entry.
                       if (!s.work.active_tin || s.work.tins.empty()) return false;
                       first_name = s.work.tins[0].name;
                       first_colour = s.work.tins[0].colour;
                       result_window = s.tabs.of<TinTab>().result_window;
                       return true;
                     }),
                     then([&] { answer_dialog_with(xml); }), click("##tool_panel", "LandXML書出", "LandXML"),
                     until([&](const AppState& s) {
                       export_message = s.messages.analysis_message;
                       return !export_message.empty();
                     }),
                     click("##tool_panel", "LandXML書出", "LandXML"), until([&](const AppState& s) {
                       // The first message may still be showing, so this waits for a different
                       // text, not just for some text. No new dialog answer is given before the
                       // second click, so it names the file that now exists.
                       refusal = s.messages.analysis_message;
                       return refusal != export_message;
                     })});
  EXPECT_EQ(first_name, "三角網1");
  EXPECT_EQ(first_colour, (Rgb{80, 220, 255}));
  EXPECT_TRUE(result_window);
  EXPECT_EQ(export_message, "LandXMLに書き出しました: " + xml);
  EXPECT_EQ(refusal, kNewFileExistsText);
  const std::string written = read_all(xml);
  EXPECT_NE(written.find("<Surface name=\"三角網1\">"), std::string::npos);
  // The check for well-formed XML runs only where the shell finds xmllint. Single quotes keep the
  // path one word for the shell.
  if (std::system("command -v xmllint >/dev/null 2>&1") == 0) {
    EXPECT_EQ(std::system(("xmllint --noout '" + xml + "'").c_str()), 0);
  }
}

TEST_F(SurfacesProgram, MakesADensityGridAndItsReportWithoutReplacingAFile) {
  const std::string csv = home.file("点密度.csv");
  std::string saved, refusal, earlier;
  size_t results = 0;
  run(ToolTab::Density, {click("##tool_panel", "点密度作成", "作成"), click("点密度作成", "実行"),
                         until([&](const AppState& s) {
                           // Both are needed before going on, because the next click is aimed at
                           // the result window.
                           results = s.work.density_results.size();
                           return results == 1 && s.tabs.of<DensityTab>().result_window;
                         }),
                         then([&] { answer_dialog_with(csv); }), click("点密度の結果", "CSV保存…"),
                         until([&](const AppState& s) {
                           saved = s.messages.analysis_message;
                           return !saved.empty();
                         }),
                         then([&] { earlier = read_all(csv); }), click("点密度の結果", "CSV保存…"),
                         until([&](const AppState& s) {
                           refusal = s.messages.analysis_message;
                           return refusal != saved;
                         })});
  EXPECT_EQ(results, 1u);
  EXPECT_EQ(saved, "保存しました: " + csv);
  EXPECT_EQ(refusal, kNewFileExistsText);
  // The copy was read between the two saves, so equality shows that the refused one left the bytes
  // alone.
  EXPECT_EQ(read_all(csv), earlier);
  EXPECT_NE(earlier.find("点数,1600 点\r\n"), std::string::npos) << earlier;
}

TEST_F(SurfacesProgram, ImportsAKmlRouteThroughTheOpenDialog) {
  const std::string kml = home.file("route.kml");
  write_route_kml(kml, kEast, kNorth);
  size_t routes = 0, waypoints = 0;
  std::string message;
  run(ToolTab::File, {as_a_user(), then([&] { answer_dialog_with(kml); }),
                      click("##tool_panel", "開く…", "ファイル"), until([&](const AppState& s) {
                        if (s.work.flight_routes.empty()) return false;
                        routes = s.work.flight_routes.size();
                        waypoints = s.work.flight_routes[0].waypoints.size();
                        message = s.messages.pending_message.value_or("");
                        return true;
                      })});
  EXPECT_EQ(routes, 1u);
  EXPECT_EQ(waypoints, 3u);
  EXPECT_TRUE(message.starts_with("飛行ルートを読み込みました: route\nウェイポイント 3 点 / 平面直角 第9系"))
      << message;
}

}  // namespace
}  // namespace zelphar
