/*
 * Builds a complete running program around an off-screen image, so that a benchmark can time its
 * frames without a visible window. The constructor sets up the home folder, SDL, OpenGL, the GUI,
 * the App and the target in that order and returns early when a step fails, so callers check ok()
 * before using app() or drawing. Both frame functions share one path: start a GUI frame, run the
 * update, paint the result into the target and wait for the GPU. The destructor undoes whatever
 * was made.
 */
#pragma once
// What the view benchmarks share: a hidden window's OpenGL 3.3 context under SDL's
// offscreen driver, the GUI, the App in its own home folder, a window-sized target, one
// whole frame of the program drawn into it, and the 1,000,000-point cloud they look at.

#include <SDL.h>
#include <epoxy/gl.h>
#include <imgui.h>
#include <imgui_impl_opengl3.h>

#include <cfloat>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "os/folders.h"
#include "shell/app.h"
#include "shell/frame.h"
#include "zelphar/utf8.h"

namespace zelphar_bench {

inline constexpr int kWindowWidth = 1200, kWindowHeight = 760;

// 1,000 x 1,000 ground points 0.5 m apart around the origin.
inline std::unique_ptr<zelphar::PointCloud> square_cloud() {
  constexpr int kSide = 1000;
  auto c = std::make_unique<zelphar::PointCloud>();
  c->origin = {0, 0, 0};
  for (int y = 0; y < kSide; ++y)
    for (int x = 0; x < kSide; ++x) {
      // Coordinates run from -250 to 249.5. Heights cycle through eleven steps from 0 to 1.0: x =
      // 1, y = 1 gives 10 % 11 = 10, so 1.0 m.
      c->positions.push_back(
          {x * 0.5f - 250, y * 0.5f - 250, static_cast<float>((x * 7 + y * 3) % 11) * 0.1f});
      c->classes.push_back(2);
    }
  // Every point has class 2, so one histogram entry carries the full count and must stay equal to
  // the number of positions.
  c->class_histogram[2] = c->positions.size();
  c->source_point_count = c->positions.size();
  c->bounds_min = {-250, -250, 0};
  c->bounds_max = {250, 250, 1};
  return c;
}

class ViewBenchWindow {
 public:
  explicit ViewBenchWindow(const std::string& name) {
    // SDL_Init reads the variable, so it is set before that; a driver already chosen in the
    // environment is kept.
    if (SDL_getenv("SDL_VIDEODRIVER") == nullptr) SDL_setenv("SDL_VIDEODRIVER", "offscreen", 1);
    home_ = std::filesystem::temp_directory_path() /
            zelphar::utf8_path(name + "_" + std::to_string(SDL_GetTicks64()));
    std::filesystem::create_directories(home_);
    // HOME must point to the new folder before the App is made below, so that lookups of it land
    // there.
    zos::set_environment_variable("HOME", zelphar::path_utf8(home_).c_str());
    std::ofstream(home_ / ".zelphar_tmp") << zelphar::path_utf8(home_);
    if (SDL_Init(SDL_INIT_VIDEO) != 0) return;
    // These attributes apply only to windows and contexts created after them.
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    // The window only provides a context, so its size doesn't matter; frames go to the larger
    // texture.
    window_ = SDL_CreateWindow("bench", 0, 0, 64, 64, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    gl_ = window_ ? SDL_GL_CreateContext(window_) : nullptr;
    if (!gl_) {
      std::fprintf(stderr, "no OpenGL context: %s\n", SDL_GetError());
      return;
    }
    gui_ = ImGui::CreateContext();
    ImGui::GetIO().IniFilename = nullptr;
    // No SDL backend is set up for the GUI here, so the display size is given by hand.
    ImGui::GetIO().DisplaySize = ImVec2(kWindowWidth, kWindowHeight);
    ImGui_ImplOpenGL3_Init("#version 330 core");
    zelphar::CreationContext creation;
    creation.gui = gui_;
    creation.gpu = true;
    const zelphar::SelfTestPlan plan;
    auto made = zelphar::app_new(creation, plan, zelphar::app_prepare({}, plan));
    if (!made) {
      std::fprintf(stderr, "%s\n", made.err().text.c_str());
      return;
    }
    // Ownership passes from the returned pointer to app_. The cast is unchecked and relies on
    // app_new having made an App.
    app_.reset(static_cast<zelphar::App*>(made.value().release()));
    glGenTextures(1, &colour_);
    glBindTexture(GL_TEXTURE_2D, colour_);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, kWindowWidth, kWindowHeight, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                 nullptr);
    glGenFramebuffers(1, &fbo_);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, colour_, 0);
  }
  ~ViewBenchWindow() {
    // The App goes first, while the GUI and the OpenGL context it was made with still exist; as a
    // plain member it would outlive both.
    app_.reset();
    if (fbo_) glDeleteFramebuffers(1, &fbo_);
    if (colour_) glDeleteTextures(1, &colour_);
    if (gui_) {
      ImGui_ImplOpenGL3_Shutdown();
      ImGui::DestroyContext(gui_);
    }
    if (gl_) SDL_GL_DeleteContext(gl_);
    if (window_) SDL_DestroyWindow(window_);
    SDL_Quit();
    // Removed last, once the App that used it is gone.
    std::filesystem::remove_all(home_);
  }
  ViewBenchWindow(const ViewBenchWindow&) = delete;
  ViewBenchWindow& operator=(const ViewBenchWindow&) = delete;

  bool ok() const { return app_ != nullptr; }
  zelphar::App& app() { return *app_; }

  // One whole frame, finished on the GPU, with the pointer off the window.
  void frame() {
    frame_of([this] { app_->update(context_); });
  }

  // A frame in which `draw()` stands for the program's update.
  template <class Draw>
  void frame_of(Draw draw) {
    ImGuiIO& io = ImGui::GetIO();
    // A fixed step keeps GUI timing the same however long a frame really takes.
    io.DeltaTime = 1.0f / 60;
    io.MousePos = ImVec2(-FLT_MAX, -FLT_MAX);
    ImGui_ImplOpenGL3_NewFrame();
    ImGui::NewFrame();
    draw();
    ImGui::Render();
    // Bound after draw(), which may have bound framebuffers of its own.
    glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
    glViewport(0, 0, kWindowWidth, kWindowHeight);
    zelphar::clear_behind_gui();
    ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
    glFinish();
  }

 private:
  std::filesystem::path home_;
  SDL_Window* window_ = nullptr;
  SDL_GLContext gl_ = nullptr;
  ImGuiContext* gui_ = nullptr;
  std::unique_ptr<zelphar::App> app_;
  zelphar::FrameContext context_;
  GLuint colour_ = 0, fbo_ = 0;
};

}  // namespace zelphar_bench
