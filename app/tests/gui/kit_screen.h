#pragma once
// A GUI context with the Japanese font and the OpenGL back-end, drawing one full-size panel
// per frame into a framebuffer of its own and reading the pixels back. Mouse input goes
// through the GUI's own input fields, as the window's events would.

#include <epoxy/gl.h>
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_impl_opengl3.h>

#include <cstdint>
#include <functional>
#include <vector>

#include "gl_context.h"
#include "panels/kit/theme.h"
#include "pixels.h"
#include "shell/font_install.h"

namespace zelphar_test {

class KitScreen : public testing::Test {
 protected:
  static constexpr int kWidth = 800, kHeight = 480;

  void SetUp() override {
    gl_.require();
    gui_ = ImGui::CreateContext();
    ImGui::GetIO().IniFilename = nullptr;
    ASSERT_FALSE(zelphar::install_japanese_fonts(gui_)) << "the tests need the Japanese font";
    ASSERT_TRUE(ImGui_ImplOpenGL3_Init("#version 330 core"));
    glGenFramebuffers(1, &fbo_);
    glGenTextures(1, &colour_);
    glBindTexture(GL_TEXTURE_2D, colour_);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, kWidth, kHeight, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, colour_, 0);
    ASSERT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), static_cast<GLenum>(GL_FRAMEBUFFER_COMPLETE));
  }

  void TearDown() override {
    if (gui_ == nullptr) return;
    ImGui_ImplOpenGL3_Shutdown();
    ImGui::DestroyContext(gui_);
    glDeleteFramebuffers(1, &fbo_);
    glDeleteTextures(1, &colour_);
  }

  void theme(bool dark) { zelphar::apply_theme(gui_, dark); }

  // One frame with `body` drawn in a borderless panel filling the target.
  Shot frame(const std::function<void()>& body) {
    ImGuiIO& io = ImGui::GetIO();
    io.DisplaySize = ImVec2(kWidth, kHeight);
    io.DeltaTime = 1.0f / 60;
    io.MousePos = mouse_;
    io.MouseDown[0] = button_down_;
    ImGui_ImplOpenGL3_NewFrame();
    ImGui::NewFrame();
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImVec2(kWidth, kHeight));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 0);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0);
    ImGui::Begin("##panel", nullptr,
                 ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoSavedSettings);
    ImGui::PopStyleVar(2);
    body();
    ImGui::End();
    ImGui::Render();
    glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
    glViewport(0, 0, kWidth, kHeight);
    glClearColor(1, 0, 1, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
    return read_shot(kWidth, kHeight);
  }

  // A few frames, so the layout and the hovered item settle.
  Shot settle(const std::function<void()>& body, int frames = 3) {
    Shot last;
    for (int i = 0; i < frames; ++i) last = frame(body);
    return last;
  }

  // Presses and releases the left button at `at`, one frame each; true when `clicked`
  // reported the click in one of them.
  bool click(ImVec2 at, const std::function<bool()>& clicked_body) {
    bool clicked = false;
    auto body = [&] { clicked = clicked_body() || clicked; };
    mouse_ = at;
    settle(body, 2);
    clicked = false;
    button_down_ = true;
    frame(body);
    button_down_ = false;
    frame(body);
    return clicked;
  }

  ImVec2 mouse_{-100, -100};
  bool button_down_ = false;
  ImGuiContext* gui_ = nullptr;

 private:
  GlContext gl_;
  GLuint fbo_ = 0, colour_ = 0;
};

}  // namespace zelphar_test
