#pragma once
// The window of the benchmarks that draw: an OpenGL 3.3 core context under SDL's
// offscreen driver with the GUI library on it, and the millisecond clock they time with.

#include <SDL.h>
#include <epoxy/gl.h>
#include <imgui.h>
#include <imgui_impl_opengl3.h>
#include <imgui_impl_sdl.h>

#include <chrono>
#include <cstdio>

#include "shell/frame.h"

namespace zelphar_bench {

using Clock = std::chrono::steady_clock;

inline double ms_since(Clock::time_point t) {
  return std::chrono::duration<double, std::milli>(Clock::now() - t).count();
}

struct BenchWindow {
  SDL_Window* window = nullptr;
  SDL_GLContext gl = nullptr;
  ImGuiContext* gui = nullptr;
};

// Null members (and the reason on stderr) when no context could be made.
inline BenchWindow open_bench_window(const char* title, int width, int height) {
  BenchWindow w;
  if (SDL_getenv("SDL_VIDEODRIVER") == nullptr) SDL_setenv("SDL_VIDEODRIVER", "offscreen", 1);
  if (SDL_Init(SDL_INIT_VIDEO) != 0) {
    std::fprintf(stderr, "SDL: %s\n", SDL_GetError());
    return w;
  }
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
  w.window = SDL_CreateWindow(title, 0, 0, width, height, SDL_WINDOW_OPENGL);
  w.gl = w.window ? SDL_GL_CreateContext(w.window) : nullptr;
  if (!w.gl) {
    std::fprintf(stderr, "no OpenGL context: %s\n", SDL_GetError());
    return w;
  }
  SDL_GL_MakeCurrent(w.window, w.gl);
  SDL_GL_SetSwapInterval(0);
  std::printf("renderer: %s\n", reinterpret_cast<const char*>(glGetString(GL_RENDERER)));
  w.gui = ImGui::CreateContext();
  ImGui::GetIO().IniFilename = nullptr;
  ImGui_ImplSDL2_InitForOpenGL(w.window, w.gl);
  ImGui_ImplOpenGL3_Init("#version 330 core");
  return w;
}

// The GUI's window holding the 3-D view's picture, `width` wide from `x`.
inline void view_image_window(GLuint texture, float x, float width, float height) {
  ImGui::SetNextWindowPos(ImVec2(x, 0));
  ImGui::SetNextWindowSize(ImVec2(width, height));
  ImGui::Begin("view", nullptr, ImGuiWindowFlags_NoDecoration);
  ImGui::Image(reinterpret_cast<ImTextureID>(static_cast<intptr_t>(texture)), ImVec2(width, height - 20),
               ImVec2(0, 1), ImVec2(1, 0));
  ImGui::End();
}

// Ends the GUI's frame and draws it on the window, waiting until it is drawn.
inline void render_gui(int width, int height) {
  ImGui::Render();
  glViewport(0, 0, width, height);
  zelphar::clear_behind_gui();
  ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
  glFinish();
}

inline void close_bench_window(BenchWindow& w) {
  ImGui_ImplOpenGL3_Shutdown();
  ImGui_ImplSDL2_Shutdown();
  ImGui::DestroyContext(w.gui);
  SDL_GL_DeleteContext(w.gl);
  SDL_DestroyWindow(w.window);
  SDL_Quit();
}

}  // namespace zelphar_bench
