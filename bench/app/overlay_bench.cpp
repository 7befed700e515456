// Frame time of the 3-D view with its overlays at 1200 x 760 under SDL's offscreen driver:
// a 1,000,000-point view with a TIN of 1,000,000 edges drawn as lines and 100
// measurements, against the same frame without them, with every frame redrawn and with
// still frames. Goal: at most 1.5x.

#include <SDL.h>
#include <epoxy/gl.h>
#include <imgui.h>
#include <imgui_impl_opengl3.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "commands/cloud_install.h"
#include "os/folders.h"
#include "shell/app.h"
#include "view/render.h"
#include "zelphar/utf8.h"

using namespace zelphar;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kWidth = 1200, kHeight = 760, kFrames = 10;
constexpr int kSide = 1000;  // points and TIN vertices per side

std::unique_ptr<PointCloud> square_cloud() {
  auto c = std::make_unique<PointCloud>();
  c->origin = {0, 0, 0};
  for (int y = 0; y < kSide; ++y)
    for (int x = 0; x < kSide; ++x) {
      c->positions.push_back(
          {x * 0.5f - 250, y * 0.5f - 250, static_cast<float>((x * 7 + y * 3) % 11) * 0.1f});
      c->classes.push_back(2);
    }
  c->class_histogram[2] = c->positions.size();
  c->source_point_count = c->positions.size();
  c->bounds_min = {-250, -250, 0};
  c->bounds_max = {250, 250, 1};
  return c;
}

// 1,000 x 1,000 vertices joined along their rows: 999,000 edges, then 1,000 down the first column.
TinEntry line_tin() {
  TinEntry e;
  e.name = "bench";
  Tin& t = e.data.tin;
  for (int y = 0; y < kSide; ++y)
    for (int x = 0; x < kSide; ++x) t.vertices.push_back({x * 0.5f - 250, y * 0.5f - 250, 1.5f});
  for (uint32_t y = 0; y < kSide; ++y)
    for (uint32_t x = 0; x + 1 < kSide; ++x) e.data.edges.push_back({y * kSide + x, y * kSide + x + 1});
  for (uint32_t y = 0; y + 1 < kSide; ++y) e.data.edges.push_back({y * kSide, (y + 1) * kSide});
  e.data.edges.push_back({0, kSide + 1});
  return e;
}

void add_measurements(WorkState& w) {
  for (int i = 0; i < 50; ++i) {
    const double d = i * 8.0 - 200;
    w.two_point_measurements.push_back({{d, -100, 0}, {d + 30, 80, 5}});
    w.measurements.push_back({3, {{d, 100, 0}, {d + 6, 100, 0}, {d + 6, 106, 1}, {d, 106, 1}}});
  }
}

double frame_ms(App& app, FrameContext& context, GLuint fbo) {
  const auto t0 = Clock::now();
  for (int i = 0; i < kFrames; ++i) {
    ImGuiIO& io = ImGui::GetIO();
    io.DeltaTime = 1.0f / 60;
    io.MousePos = ImVec2(-FLT_MAX, -FLT_MAX);
    ImGui_ImplOpenGL3_NewFrame();
    ImGui::NewFrame();
    app.update(context);
    ImGui::Render();
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    glViewport(0, 0, kWidth, kHeight);
    glClear(GL_COLOR_BUFFER_BIT);
    ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
    glFinish();
  }
  return std::chrono::duration<double, std::milli>(Clock::now() - t0).count() / kFrames;
}

}  // namespace

int main() {
  if (SDL_getenv("SDL_VIDEODRIVER") == nullptr) SDL_setenv("SDL_VIDEODRIVER", "offscreen", 1);
  const std::filesystem::path home = std::filesystem::temp_directory_path() /
                                     utf8_path("zelphar_overlay_bench_" + std::to_string(SDL_GetTicks64()));
  std::filesystem::create_directories(home);
  zos::set_environment_variable("HOME", path_utf8(home).c_str());
  std::ofstream(home / ".zelphar_tmp") << path_utf8(home);
  if (SDL_Init(SDL_INIT_VIDEO) != 0) return 1;
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
  SDL_Window* window = SDL_CreateWindow("bench", 0, 0, 64, 64, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
  SDL_GLContext gl = window ? SDL_GL_CreateContext(window) : nullptr;
  if (!gl) {
    std::fprintf(stderr, "no OpenGL context: %s\n", SDL_GetError());
    return 1;
  }
  ImGuiContext* gui = ImGui::CreateContext();
  ImGui::GetIO().IniFilename = nullptr;
  ImGui::GetIO().DisplaySize = ImVec2(kWidth, kHeight);
  ImGui_ImplOpenGL3_Init("#version 330 core");
  int rc = 0;
  {
    CreationContext creation;
    creation.gui = gui;
    creation.gpu = true;
    const SelfTestPlan plan;
    Result<std::unique_ptr<FrameApp>> made = app_new(creation, plan, app_prepare({}, plan));
    if (!made) {
      std::fprintf(stderr, "%s\n", made.err().text.c_str());
      return 1;
    }
    std::unique_ptr<App> app(static_cast<App*>(made.value().release()));
    GLuint colour = 0, fbo = 0;
    glGenTextures(1, &colour);
    glBindTexture(GL_TEXTURE_2D, colour);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, kWidth, kHeight, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glGenFramebuffers(1, &fbo);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, colour, 0);
    FrameContext context;

    install_loaded_cloud(app->state, LoadedCloud{"", square_cloud(), 0}, 1, app->services.view);
    // Redrawn: every frame drawn, as while the view turns. Still: an unchanged frame keeps
    // its image, so only the overlays painted over it are redone.
    double bare[2], with[2];
    for (int redrawn = 1; redrawn >= 0; --redrawn) {
      if (app->renderer) app->renderer->enable_timing(redrawn != 0);
      frame_ms(*app, context, fbo);  // fit and warm-up
      bare[redrawn] = frame_ms(*app, context, fbo);
    }
    app->state.work.tins.push_back(line_tin());
    add_measurements(app->state.work);
    for (int redrawn = 1; redrawn >= 0; --redrawn) {
      if (app->renderer) app->renderer->enable_timing(redrawn != 0);
      frame_ms(*app, context, fbo);
      with[redrawn] = frame_ms(*app, context, fbo);
    }
    std::printf("view frame, 1,000,000 points (%d frames each)\n", kFrames);
    for (int redrawn = 1; redrawn >= 0; --redrawn) {
      std::printf("%s\n", redrawn ? "frames redrawn (the view turning)" : "still frames (the image kept)");
      std::printf("  without overlays                        %8.1f ms\n", bare[redrawn]);
      std::printf("  1,000,000 TIN edges + 100 measurements  %8.1f ms\n", with[redrawn]);
      std::printf("  ratio %.2f x (goal <= 1.5 x)\n", with[redrawn] / bare[redrawn]);
    }
    app.reset();
    glDeleteFramebuffers(1, &fbo);
    glDeleteTextures(1, &colour);
  }
  ImGui_ImplOpenGL3_Shutdown();
  ImGui::DestroyContext(gui);
  SDL_GL_DeleteContext(gl);
  SDL_DestroyWindow(window);
  SDL_Quit();
  std::filesystem::remove_all(home);
  return rc;
}
