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

#include "os/folders.h"
#include "shell/app.h"
#include "support/temp_dir.h"
#include "zelphar/plane_zone.h"
#include "zelphar/safe_publish.h"
#include "zelphar/save.h"
#include "zelphar/text_format.h"

namespace zelphar {
namespace {

constexpr int kMaxFrames = 1500;
constexpr double kNorth = -100'000, kEast = 20'000;  // where the test cloud lies, zone 9

using Step = std::function<bool(App&)>;

// The pointing device: where it is and whether its primary button is down.
struct Pointer {
  ImVec2 pos{-FLT_MAX, -FLT_MAX};
  bool down = false;
};

Pointer& pointer() {
  static Pointer p;
  return p;
}

// At the start of every frame, after the platform backend filled in its input.
void feed_pointer(ImGuiContext*, ImGuiContextHook*) {
  ImGuiIO& io = ImGui::GetIO();
  io.MousePos = pointer().pos;
  io.MouseDown[0] = pointer().down;
}

// Runs the steps one after the other before each of the program's frames; a step is done
// when it answers true. The run ends after the last step, or fails after kMaxFrames.
class Driver : public FrameApp {
 public:
  Driver(std::unique_ptr<FrameApp> app, std::vector<Step> steps, std::string& failure)
      : app_(std::move(app)), steps_(std::move(steps)), failure_(failure) {}
  void update(FrameContext& frame) override {
    if (!hooked_) {
      ImGuiContextHook hook;
      hook.Type = ImGuiContextHookType_NewFramePre;
      hook.Callback = feed_pointer;
      ImGui::AddContextHook(GImGui, &hook);
      hooked_ = true;
    }
    App& app = dynamic_cast<App&>(*app_);
    app_->update(frame);
    if (++frames_ > kMaxFrames) {
      failure_ = format_text("step {} never finished; status: {}; failure: {}", step_,
                             app.state.messages.status_text, app.state.messages.notice_text.value_or(""));
      frame.request_close();
      return;
    }
    if (step_ < steps_.size() && steps_[step_](app)) ++step_;
    if (step_ == steps_.size()) {
      frame.request_close();
    } else {
      frame.request_repaint();
    }
  }

 private:
  std::unique_ptr<FrameApp> app_;
  std::vector<Step> steps_;
  size_t step_ = 0, frames_ = 0;
  bool hooked_ = false;
  std::string& failure_;
};

// Finds the button `label` of the window `title` by moving the pointer over the window
// until the button says it is hovered, then presses and releases the primary button.
Step click(std::string title, std::string label, std::string group = "") {
  struct Hunt {
    std::vector<ImVec2> spots;
    size_t next = 0;
    int pressed_frames = -1;
  };
  auto hunt = std::make_shared<Hunt>();
  return [=](App&) {
    ImGuiWindow* w = ImGui::FindWindowByName(title.c_str());
    if (!w || !w->WasActive) return false;
    // The button may sit in the window itself or in one of its child windows.
    bool hovered = false;
    for (ImGuiWindow* c : GImGui->Windows) {
      if (c != w && c->RootWindow != w) continue;
      const ImGuiID seed = group.empty() ? c->ID : ImHashStr(group.c_str(), 0, c->ID);
      if (GImGui->HoveredId == ImHashStr(label.c_str(), 0, seed)) hovered = true;
    }
    if (hunt->pressed_frames >= 0) {
      ++hunt->pressed_frames;
      pointer().down = hunt->pressed_frames < 2;  // down for one frame, then released
      return hunt->pressed_frames > 3;
    }
    if (hunt->next > 0 && hovered) {
      pointer().down = true;
      hunt->pressed_frames = 0;
      return false;
    }
    if (hunt->spots.empty()) {
      const ImRect r = w->Rect();
      for (float x = r.Min.x + 12; x < r.Max.x; x += 16)
        for (float y = r.Min.y + 4; y < r.Max.y; y += 6) hunt->spots.push_back(ImVec2(x, y));
    }
    if (hunt->next >= hunt->spots.size()) hunt->next = 0;  // the window moved or grew: again
    pointer().pos = hunt->spots[hunt->next++];
    return false;
  };
}

Step until(std::function<bool(const AppState&)> condition) {
  return [condition](App& app) { return condition(app.state); };
}

Step then(std::function<void()> action) {
  return [action](App&) {
    action();
    return true;
  };
}

std::string read_all(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

class SurfacesProgram : public testing::Test {
 protected:
  void SetUp() override {
    zos::set_environment_variable("HOME", home.path().c_str());
    zos::set_environment_variable("USERPROFILE", std::nullopt);
    old_path = std::getenv("PATH") ? std::getenv("PATH") : "";
    zos::set_environment_variable("PATH", (home.path() + ":" + old_path).c_str());
    const std::string zenity = home.file("zenity");
    std::ofstream(zenity) << "#!/bin/sh\ncat '" << home.file("answer.txt") << "'\n";
    std::filesystem::permissions(zenity, std::filesystem::perms::owner_all);
    std::ofstream(home.file(".zelphar_tmp")) << home.path();
    write_ground_las();
  }
  void TearDown() override { zos::set_environment_variable("PATH", old_path.c_str()); }

  // 40 x 40 ground points one metre apart on a slope.
  void write_ground_las() {
    std::vector<Vec3f> positions;
    for (int y = 0; y < 40; ++y)
      for (int x = 0; x < 40; ++x)
        positions.push_back({static_cast<float>(x), static_cast<float>(y), 0.2f * static_cast<float>(x)});
    const std::vector<uint8_t> classes(positions.size(), 2);
    ASSERT_TRUE(
        save_las_from_memory(las, {kEast, kNorth, 30}, positions, classes, nullptr, nullptr, no_progress()));
  }
  void answer_dialog_with(const std::string& path) { std::ofstream(home.file("answer.txt")) << path << "\n"; }

  // The program on the test cloud, opened on `tab`, driven by `steps`.
  void run(ToolTab tab, std::vector<Step> steps) {
    SelfTestPlan plan;
    plan.any = true;
    plan.direct_load = true;
    plan.tab = tab;
    WindowOptions options;
    std::string failure;
    std::vector<Step> all = {until([](const AppState& s) { return s.work.cloud && !s.jobs.load; })};
    all.insert(all.end(), steps.begin(), steps.end());
    const Status ran = run_frame(options, [&](CreationContext& context) -> Result<std::unique_ptr<FrameApp>> {
      auto made = app_new(context, plan, app_prepare({"zelphar", las}, plan));
      if (!made) return made.err();
      return std::unique_ptr<FrameApp>(std::make_unique<Driver>(std::move(*made), std::move(all), failure));
    });
    ASSERT_TRUE(ran) << ran.err().text;
    ASSERT_EQ(failure, "");
  }

  zelphar_test::TempDir home;
  std::string old_path;
  const std::string las = home.file("site.las");
};

TEST_F(SurfacesProgram, BuildsATinAndExportsItAsANewLandXmlFile) {
  const std::string xml = home.file("site_三角網.xml");
  std::string first_name, export_message, refusal;
  Rgb first_colour;
  bool result_window = false;
  run(ToolTab::Tin, {click("##tool_panel", "三角網作成", "作成"), click("三角網作成", "作成"),
                     until([&](const AppState& s) {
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
  EXPECT_EQ(read_all(csv), earlier);
  EXPECT_NE(earlier.find("点数,1600 点\r\n"), std::string::npos) << earlier;
}

TEST_F(SurfacesProgram, ImportsAKmlRouteThroughTheOpenDialog) {
  const std::string kml = home.file("route.kml");
  {
    std::ofstream out(kml);
    out << "<kml><Document>";
    for (int i = 0; i < 3; ++i) {
      const std::optional<LonLat> ll = plane_to_latlon(9, kNorth + 5 + i, kEast + 5 + i);
      out << "<Placemark><Point><coordinates>" << fixed(ll->lon, 9) << "," << fixed(ll->lat, 9)
          << ",50</coordinates></Point></Placemark>";
    }
    out << "</Document></kml>";
  }
  size_t routes = 0, waypoints = 0;
  std::string message;
  // The hook that loaded the cloud directly would take the KML for a cloud too.
  const Step as_a_user = [](App& app) {
    app.state.selftest.plan.direct_load = false;
    return true;
  };
  run(ToolTab::File, {as_a_user, then([&] { answer_dialog_with(kml); }),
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
