#pragma once
// The whole program run by run_frame under the offscreen driver, driven by steps taken
// before each of its frames: the mouse moved and pressed through ImGui's input (where
// the platform backend puts it at the start of each frame: the offscreen driver gives no
// window the mouse focus, so the backend cannot), and the file dialogs answered by a fake
// zenity that prints the path the test chose.

#include <SDL.h>
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <cfloat>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "os/folders.h"
#include "shell/app.h"
#include "support/temp_dir.h"
#include "zelphar/plane_zone.h"
#include "zelphar/save.h"
#include "zelphar/text_format.h"

namespace zelphar {
inline namespace program_steps {

inline constexpr int kMaxFrames = 1500;

using Step = std::function<bool(App&)>;

// The frame the steps run in, for the steps that ask the window for something.
inline FrameContext*& current_frame() {
  static FrameContext* frame = nullptr;
  return frame;
}

// The pointing device and the keyboard: where the pointer is, whether its primary
// button is down, the wheel's notches since the last frame, the text typed since the
// last frame and the key held down.
struct Pointer {
  ImVec2 pos{-FLT_MAX, -FLT_MAX};
  bool down = false;
  float wheel = 0;
  std::string typed;
  int key = -1;
};

inline Pointer& pointer() {
  static Pointer p;
  return p;
}

// At the start of every frame, after the platform backend filled in its input.
inline void feed_pointer(ImGuiContext*, ImGuiContextHook*) {
  ImGuiIO& io = ImGui::GetIO();
  io.MousePos = pointer().pos;
  io.MouseDown[0] = pointer().down;
  io.MouseWheel += pointer().wheel;
  pointer().wheel = 0;
  if (!pointer().typed.empty()) io.AddInputCharactersUTF8(pointer().typed.c_str());
  pointer().typed.clear();
  for (bool& k : io.KeysDown) k = false;
  if (pointer().key >= 0) io.KeysDown[pointer().key] = true;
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
    current_frame() = &frame;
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

// The id a widget has in a window (or one of its child windows), 0 when it is not there.
using WidgetId = std::function<ImGuiID(ImGuiWindow* window)>;

// Finds the widget of the window `title` by moving the pointer over the window until the
// widget says it is hovered, then presses the primary button `presses` times there.
// Where a hunt moves the pointer: by default over the whole window.
using HuntSpots = std::function<std::vector<ImVec2>(const ImRect& window)>;
inline std::vector<ImVec2> whole_window(const ImRect& r) {
  std::vector<ImVec2> spots;
  for (float x = r.Min.x + 12; x < r.Max.x; x += 16)
    for (float y = r.Min.y + 4; y < r.Max.y; y += 6) spots.push_back(ImVec2(x, y));
  return spots;
}

inline Step click_widget(std::string title, WidgetId id_in, int presses = 1,
                         HuntSpots spots_of = whole_window) {
  struct Hunt {
    std::vector<ImVec2> spots;
    size_t next = 0;
    int pressed_frames = -1;
  };
  auto hunt = std::make_shared<Hunt>();
  return [=](App&) {
    // The press goes on even when the window closes on it.
    if (hunt->pressed_frames >= 0) {
      // each press two frames down and one up, then two frames for the result to show
      const int f = ++hunt->pressed_frames;
      pointer().down = f < 3 * presses && f % 3 != 2;
      return f > 3 * presses + 1;
    }
    ImGuiWindow* w = ImGui::FindWindowByName(title.c_str());
    if (!w || !w->WasActive) return false;
    bool hovered = false;
    for (ImGuiWindow* c : GImGui->Windows) {
      if (c != w && c->RootWindow != w) continue;
      if (GImGui->HoveredId != 0 && GImGui->HoveredId == id_in(c)) hovered = true;
    }
    if (hunt->next > 0 && hovered) {
      pointer().down = true;
      hunt->pressed_frames = 0;
      return false;
    }
    if (hunt->spots.empty()) hunt->spots = spots_of(w->Rect());
    if (hunt->next >= hunt->spots.size()) hunt->next = 0;  // the window moved or grew: again
    pointer().pos = hunt->spots[hunt->next++];
    return false;
  };
}

// The button `label` of the window `title`, inside the titled group `group` when given.
inline Step click(std::string title, std::string label, std::string group = "") {
  return click_widget(title, [=](ImGuiWindow* c) {
    const ImGuiID seed = group.empty() ? c->ID : ImHashStr(group.c_str(), 0, c->ID);
    return ImHashStr(label.c_str(), 0, seed);
  });
}

// The tool button `label` of the group `group` on the tool panel, hunted along the row
// of tool buttons only (a whole-panel hunt takes hundreds of frames).
inline Step click_tool(std::string label, std::string group) {
  const HuntSpots along_buttons = [](const ImRect& r) {
    std::vector<ImVec2> spots;
    for (float x = r.Min.x + 4; x < r.Max.x; x += 6) spots.push_back(ImVec2(x, r.Min.y + 48));
    return spots;
  };
  return click_widget(
      "##tool_panel",
      [=](ImGuiWindow* c) { return ImHashStr(label.c_str(), 0, ImHashStr(group.c_str(), 0, c->ID)); }, 1,
      along_buttons);
}

// Types `text` into the focused field, then presses Enter (scancode 40).
inline Step type_and_enter(std::string text) {
  auto frame = std::make_shared<int>(0);
  return [=](App&) {
    const int f = (*frame)++;
    if (f == 0) pointer().typed = text;
    pointer().key = f == 2 ? 40 : -1;
    return f > 4;
  };
}

// The window as this frame draws it (RGBA rows from the top), once it is drawn.
struct WindowShot {
  uint32_t width = 0, height = 0;
  std::vector<uint8_t> rgba;
  const uint8_t* at(uint32_t x, uint32_t y) const { return &rgba[(size_t{y} * width + x) * 4]; }
};

inline Step screenshot(std::shared_ptr<WindowShot> shot) {
  auto asked = std::make_shared<bool>(false);
  return [=](App&) {
    if (!*asked) {
      *asked = true;
      current_frame()->request_screenshot([shot](uint32_t w, uint32_t h, std::vector<uint8_t> rgba) {
        shot->width = w;
        shot->height = h;
        shot->rgba = std::move(rgba);
      });
      return false;
    }
    return shot->width > 0;
  };
}

// Frames for the image to settle (jobs polled, textures made).
inline Step wait_frames(int frames) {
  auto left = std::make_shared<int>(frames);
  return [=](App&) { return --*left <= 0; };
}

inline Step until(std::function<bool(const AppState&)> condition) {
  return [condition](App& app) { return condition(app.state); };
}

inline Step then(std::function<void()> action) {
  return [action](App&) {
    action();
    return true;
  };
}

inline std::string read_all(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// A home folder of the test's own with a fake zenity first on PATH that answers what
// answer_dialog_with wrote, and the temporary area inside it.
class ProgramHome : public testing::Test {
 protected:
  void SetUp() override {
    zos::set_environment_variable("HOME", home.path());
    zos::set_environment_variable("USERPROFILE", std::nullopt);
    old_path = zos::environment_variable("PATH").value_or("");
    zos::set_environment_variable("PATH", home.path() + ":" + old_path);
    const std::string zenity = home.file("zenity");
    std::ofstream(zenity) << "#!/bin/sh\ncat '" << home.file("answer.txt") << "'\n";
    std::filesystem::permissions(zenity, std::filesystem::perms::owner_all);
    std::ofstream(home.file(".zelphar_tmp")) << home.path();
  }
  void TearDown() override { zos::set_environment_variable("PATH", old_path); }

  void answer_dialog_with(const std::string& path) { std::ofstream(home.file("answer.txt")) << path << "\n"; }

  zelphar_test::TempDir home;
  std::string old_path;
};

// side x side ground points one metre apart on a slope, at `origin`.
inline bool write_slope_las(const std::string& path, int side, const Vec3d& origin) {
  std::vector<Vec3f> positions;
  for (int y = 0; y < side; ++y)
    for (int x = 0; x < side; ++x)
      positions.push_back({static_cast<float>(x), static_cast<float>(y), 0.2f * static_cast<float>(x)});
  const std::vector<uint8_t> classes(positions.size(), 2);
  return save_las_from_memory(path, origin, positions, classes, nullptr, nullptr, no_progress()).ok();
}

// A KML route of three waypoints at altitude 50, 5 to 7 m east and north of (east,
// north) in zone 9; `mode` is its altitude mode when given.
inline void write_route_kml(const std::string& path, double east, double north,
                            const std::string& mode = "") {
  std::ofstream out(path);
  out << "<kml><Document>";
  if (!mode.empty()) out << "<Placemark><altitudeMode>" << mode << "</altitudeMode></Placemark>";
  for (int i = 0; i < 3; ++i) {
    const std::optional<LonLat> ll = plane_to_latlon(9, north + 5 + i, east + 5 + i);
    out << "<Placemark><Point><coordinates>" << fixed(ll->lon, 9) << "," << fixed(ll->lat, 9)
        << ",50</coordinates></Point></Placemark>";
  }
  out << "</Document></kml>";
}

// From here on a file opened goes through the open dispatcher as a user's would: the
// hook that loaded the test cloud directly would take a KML for a cloud too.
inline Step as_a_user() {
  return [](App& app) {
    app.state.selftest.plan.direct_load = false;
    return true;
  };
}

// The program on a test cloud `las` in that home.
class ProgramRun : public ProgramHome {
 protected:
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

  const std::string las = home.file("site.las");
};

}  // namespace program_steps
}  // namespace zelphar
