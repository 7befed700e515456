#pragma once
// The whole program's window in this process: SDL's offscreen driver, the real App, and
// mouse input fed through ImGui's io between the back-end's new frame and ImGui's.

#include <SDL.h>
#include <epoxy/gl.h>
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_impl_opengl3.h>
#include <imgui_impl_sdl.h>
#include <imgui_internal.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "os/folders.h"
#include "pixels.h"
#include "shell/app.h"
#include "shell/frame.h"
#include "support/temp_dir.h"
#include "view/screenshot.h"

namespace zelphar_test {

class AppWindow : public testing::Test {
 protected:
  static constexpr int kWidth = 1200, kHeight = 760;

  void SetUp() override {
    zos::set_environment_variable("HOME", home_.path().c_str());
    std::ofstream(home_.path() + "/.zelphar_tmp") << home_.path();
    // File dialogs are answered by a fake zenity that prints what the test put in `answer`.
    bin_ = home_.path() + "/bin";
    std::filesystem::create_directories(bin_);
    {
      std::ofstream z(bin_ + "/zenity");
      z << "#!/bin/sh\nif [ -s \"" << answer_path() << "\" ]; then cat \"" << answer_path()
        << "\"; exit 0; fi\nexit 1\n";
    }
    std::filesystem::permissions(bin_ + "/zenity", std::filesystem::perms::owner_all);
    zos::set_environment_variable("PATH", (bin_ + ":/usr/bin:/bin").c_str());
    if (SDL_getenv("SDL_VIDEODRIVER") == nullptr) SDL_setenv("SDL_VIDEODRIVER", "offscreen", 1);
    ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    window_ = SDL_CreateWindow("Zelphar", 0, 0, kWidth, kHeight, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    if (window_) gl_ = SDL_GL_CreateContext(window_);
    if (!gl_) {
      std::fprintf(stderr, "no OpenGL context: %s\n", SDL_GetError());
      std::exit(77);  // run_headless.sh tries again under Xvfb
    }
    SDL_GL_MakeCurrent(window_, gl_);
    gui_ = ImGui::CreateContext();
    ImGui::GetIO().IniFilename = nullptr;
    ImGui_ImplSDL2_InitForOpenGL(window_, gl_);
    ImGui_ImplOpenGL3_Init("#version 330 core");
    zelphar::CreationContext c;
    c.gui = gui_;
    c.gpu = true;
    c.renderer_name = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    auto made = zelphar::app_new(c, zelphar::SelfTestPlan{});
    ASSERT_TRUE(made) << made.err().text;
    app_.reset(static_cast<zelphar::App*>(made.value().release()));
    settle();
  }

  void TearDown() override {
    app_.reset();
    if (gui_) {
      ImGui_ImplOpenGL3_Shutdown();
      ImGui_ImplSDL2_Shutdown();
      ImGui::DestroyContext(gui_);
    }
    if (gl_) SDL_GL_DeleteContext(gl_);
    if (window_) SDL_DestroyWindow(window_);
    SDL_Quit();
  }

  zelphar::AppState& state() { return app_->state; }
  std::string answer_path() const { return home_.path() + "/answer"; }
  void answer_dialog(const std::string& text) { std::ofstream(answer_path()) << text; }

  // One frame of the program with the mouse at `mouse_` (and the left button as given).
  Shot frame(bool capture = false) {
    ImGui_ImplOpenGL3_NewFrame();
    ImGui_ImplSDL2_NewFrame();
    ImGuiIO& io = ImGui::GetIO();
    io.DisplaySize = ImVec2(kWidth, kHeight);
    io.DeltaTime = 1.0f / 60;
    io.MousePos = mouse_;
    io.MouseDown[0] = down_;
    ImGui::NewFrame();
    app_->update(frame_);
    ImGui::Render();
    glViewport(0, 0, kWidth, kHeight);
    zelphar::clear_behind_gui();
    ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
    Shot shot;
    if (capture) {
      glReadBuffer(GL_BACK);
      shot = read_shot(kWidth, kHeight);
    }
    SDL_GL_SwapWindow(window_);
    return shot;
  }

  Shot settle(int frames = 3) {
    for (int i = 1; i < frames; ++i) frame();
    return frame(true);
  }

  // Presses and releases the left button at `at`, then lets the result show.
  void click(ImVec2 at) {
    mouse_ = at;
    frame();
    frame();
    down_ = true;
    frame();
    down_ = false;
    frame();
    mouse_ = ImVec2(-100, -100);
    frame();
  }

  // The shot as `name`.png in the build's screenshot folder, for a person to look at.
  static void save_shot(const Shot& shot, const std::string& name) {
    const std::string dir = ZELPHAR_SCREENSHOT_DIR;
    std::filesystem::create_directories(dir);
    const std::string path = dir + "/" + name + ".png";
    std::filesystem::remove(path);
    EXPECT_FALSE(zelphar::save_screenshot_file(path, shot.width, shot.height, shot.rgba)) << path;
  }

  // The window whose name is `name`, or which is a child named `name` of another.
  static ImGuiWindow* window_named(const std::string& name) {
    for (ImGuiWindow* w : GImGui->Windows) {
      const std::string n = w->Name;
      if (n == name || n.find("/" + name + "_") != std::string::npos) return w;
    }
    return nullptr;
  }

  // The ImGui id of `label` under the id path `scopes` in `window`.
  static ImGuiID id_of(ImGuiWindow* window, std::initializer_list<const char*> scopes, const char* label) {
    ImGuiID seed = window->ID;
    for (const char* s : scopes) seed = ImHashStr(s, 0, seed);
    return ImHashStr(label, 0, seed);
  }

  // Moves the mouse along a line (one frame per step) and notes the points where each
  // item is hovered: the centre of each item's run along the line.
  std::map<ImGuiID, ImVec2> scan(ImVec2 from, ImVec2 to, float step = 5) {
    std::map<ImGuiID, std::pair<ImVec2, ImVec2>> runs;
    const float dx = to.x - from.x, dy = to.y - from.y;
    const int n = static_cast<int>(std::max(std::abs(dx), std::abs(dy)) / step);
    for (int i = 0; i <= n; ++i) {
      mouse_ = ImVec2(from.x + dx * i / n, from.y + dy * i / n);
      frame();
      const ImGuiID id = GImGui->HoveredId;
      if (id == 0) continue;
      auto [it, fresh] = runs.try_emplace(id, mouse_, mouse_);
      if (!fresh) it->second.second = mouse_;
    }
    mouse_ = ImVec2(-100, -100);
    std::map<ImGuiID, ImVec2> centres;
    for (const auto& [id, r] : runs)
      centres[id] = ImVec2((r.first.x + r.second.x) / 2, (r.first.y + r.second.y) / 2);
    return centres;
  }

  TempDir home_;
  std::string bin_;
  std::unique_ptr<zelphar::App> app_;
  ImVec2 mouse_{-100, -100};
  bool down_ = false;

 private:
  SDL_Window* window_ = nullptr;
  SDL_GLContext gl_ = nullptr;
  ImGuiContext* gui_ = nullptr;
  zelphar::FrameContext frame_;
};

}  // namespace zelphar_test
