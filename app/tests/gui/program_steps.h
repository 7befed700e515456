#pragma once
// The program's own frame loop driven by steps: the mouse moved and pressed through
// ImGui's input (where the platform backend puts it at the start of each frame: the
// offscreen driver gives no window the mouse focus, so the backend cannot), a button
// found by hovering over its window until ImGui reports it hovered.

#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <cfloat>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "shell/app.h"
#include "support/temp_dir.h"
#include "zelphar/save.h"
#include "zelphar/text_format.h"

namespace zelphar {
inline namespace program_steps {

constexpr int kMaxFrames = 1500;

using Step = std::function<bool(App&)>;

// The pointing device: where it is and whether its primary button is down.
struct Pointer {
  ImVec2 pos{-FLT_MAX, -FLT_MAX};
  bool down = false;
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
inline Step click(std::string title, std::string label, std::string group = "") {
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
    setenv("HOME", home.path().c_str(), 1);
    unsetenv("USERPROFILE");
    old_path = std::getenv("PATH") ? std::getenv("PATH") : "";
    setenv("PATH", (home.path() + ":" + old_path).c_str(), 1);
    const std::string zenity = home.file("zenity");
    std::ofstream(zenity) << "#!/bin/sh\ncat '" << home.file("answer.txt") << "'\n";
    std::filesystem::permissions(zenity, std::filesystem::perms::owner_all);
    std::ofstream(home.file(".zelphar_tmp")) << home.path();
  }
  void TearDown() override { setenv("PATH", old_path.c_str(), 1); }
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

}  // namespace program_steps
}  // namespace zelphar
