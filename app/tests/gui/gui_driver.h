#pragma once
// The program's frame run inside the test under SDL's offscreen driver, with mouse and
// keyboard input fed through the GUI's own input (ImGuiIO) as the platform layer would.

#include <epoxy/gl.h>
#include <imgui.h>
#include <imgui_impl_opengl3.h>
#include <imgui_internal.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "gl_context.h"
#include "shell/app.h"

namespace zelphar_test {

// Key indices as SDL's scancodes number them.
enum DriverKey : int { kKeyA = 4, kKeyZ = 29, kKeyEnter = 40, kKeyEscape = 41, kKeyBackspace = 42 };

class GuiDriver {
 public:
  // `arguments` as main receives them: the program, then the file to open.
  GuiDriver(std::vector<std::string> arguments, const zelphar::SelfTestPlan& plan) {
    gl_.require();
    gui_ = ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;
    io.DisplaySize = ImVec2(1200, 760);
    io.KeyMap[ImGuiKey_A] = kKeyA;
    io.KeyMap[ImGuiKey_Z] = kKeyZ;
    io.KeyMap[ImGuiKey_Enter] = kKeyEnter;
    io.KeyMap[ImGuiKey_Escape] = kKeyEscape;
    io.KeyMap[ImGuiKey_Backspace] = kKeyBackspace;
    ImGui_ImplOpenGL3_Init("#version 330 core");
    zelphar::CreationContext c;
    c.gui = gui_;
    c.gpu = true;
    const GLubyte* name = glGetString(GL_RENDERER);
    c.renderer_name = name ? reinterpret_cast<const char*>(name) : "";
    c.arguments = std::move(arguments);
    auto made = zelphar::app_new(c, plan);
    if (made) app_.reset(static_cast<zelphar::App*>(made.value().release()));
  }
  ~GuiDriver() {
    app_.reset();
    ImGui_ImplOpenGL3_Shutdown();
    ImGui::DestroyContext(gui_);
  }

  zelphar::App* app() { return app_.get(); }
  zelphar::AppState& state() { return app_->state; }

  void frame() {
    ImGuiIO& io = ImGui::GetIO();
    io.DeltaTime = 1.0f / 60;
    ImGui_ImplOpenGL3_NewFrame();
    ImGui::NewFrame();
    app_->update(frame_);
    ImGui::Render();
  }
  void frames(int n) {
    for (int i = 0; i < n; ++i) frame();
  }
  // Frames until the condition holds, at most a few seconds of them.
  template <class Condition>
  bool frames_until(Condition done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!done()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      frame();
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
  }

  void move(ImVec2 at) {
    ImGui::GetIO().MousePos = at;
    frame();
  }
  void click(ImVec2 at) {
    move(at);
    ImGui::GetIO().MouseDown[0] = true;
    frame();
    ImGui::GetIO().MouseDown[0] = false;
    frame();
  }
  void key(int index, bool ctrl = false, bool shift = false) {
    ImGuiIO& io = ImGui::GetIO();
    io.KeyCtrl = ctrl;
    io.KeyShift = shift;
    io.KeysDown[index] = true;
    frame();
    io.KeysDown[index] = false;
    frame();
    io.KeyCtrl = io.KeyShift = false;
    frame();
  }
  void type(const std::string& text) {
    ImGui::GetIO().AddInputCharactersUTF8(text.c_str());
    frame();
  }

  // The id of a widget inside a window, under the ids pushed before it.
  static ImGuiID widget_id(const char* window, std::vector<int> pushed, const char* label) {
    ImGuiWindow* w = ImGui::FindWindowByName(window);
    if (!w) return 0;
    ImGuiID seed = w->ID;
    for (int p : pushed) seed = ImHashData(&p, sizeof(p), seed);
    return ImHashStr(label, 0, seed);
  }
  // Where the pointer finds the widget: a scan of the window's area in small steps.
  std::optional<ImVec2> find(ImGuiID id, const char* window, float step = 6) {
    ImGuiWindow* w = ImGui::FindWindowByName(window);
    if (!w || id == 0) return std::nullopt;
    for (float y = w->Pos.y + 2; y < w->Pos.y + w->Size.y; y += step)
      for (float x = w->Pos.x + 2; x < w->Pos.x + w->Size.x; x += step * 4) {
        move(ImVec2(x, y));
        if (ImGui::GetCurrentContext()->HoveredIdPreviousFrame == id) return ImVec2(x, y);
      }
    return std::nullopt;
  }

 private:
  GlContext gl_;
  ImGuiContext* gui_ = nullptr;
  std::unique_ptr<zelphar::App> app_;
  zelphar::FrameContext frame_;
};

}  // namespace zelphar_test
