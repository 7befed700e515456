#pragma once
// The application frame: one SDL window with an OpenGL 3.3 core context and Dear ImGui.
// It builds the application once through a creator callback after the window and the
// GPU exist, then calls its update once per frame until the window closes.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "zelphar/result.h"

struct ImGuiContext;

namespace zelphar {

struct WindowOptions {
  std::string title = "Zelphar";
  float width = 1200, height = 760;  // logical pixels
  std::vector<uint8_t> icon_rgba;    // empty: no icon
  uint32_t icon_width = 0, icon_height = 0;
  std::vector<std::string> arguments;  // handed on to the application untouched
};

// Called with the captured window (RGBA, rows from the top).
using ScreenshotCallback = std::function<void(uint32_t width, uint32_t height, std::vector<uint8_t> rgba)>;

class FrameContext {
 public:
  ImGuiContext* gui = nullptr;

  void request_repaint() { repaint_ = true; }
  void request_repaint_after(uint32_t ms);
  void request_close() { close_ = true; }
  // The user asked to close the window this frame; the update may keep it open.
  bool close_requested() const { return user_close_; }
  void cancel_close() { user_close_ = false; }
  void request_screenshot(ScreenshotCallback callback) { screenshot_ = std::move(callback); }
  // Paths of the files dropped onto the window since the last frame.
  const std::vector<std::string>& dropped_files() const { return dropped_; }

 private:
  friend class FrameLoop;
  bool repaint_ = false, close_ = false, user_close_ = false;
  uint64_t repaint_at_ms_ = 0;  // 0: none
  ScreenshotCallback screenshot_;
  std::vector<std::string> dropped_;
};

// Clears the bound target to the theme's panel fill before the GUI is drawn over it: the
// docked panels paint no background of their own.
void clear_behind_gui();

// Thread-safe: wakes the frame loop from a job thread so it draws a frame; does nothing
// while SDL is not running.
void wake_frame();

class FrameApp {
 public:
  virtual ~FrameApp() = default;
  virtual void update(FrameContext& frame) = 0;
};

struct CreationContext {
  ImGuiContext* gui = nullptr;
  bool gpu = false;           // a usable OpenGL context exists
  std::string renderer_name;  // GL_RENDERER
  std::vector<std::string> arguments;
};

using AppCreator = std::function<Result<std::unique_ptr<FrameApp>>(CreationContext&)>;
// Runs once SDL's events work and before the window and the GPU exist (creating them
// takes tens of milliseconds that a load can use).
using EarlyStart = std::function<void()>;
// Runs before SDL shuts down, also when no window could be made: whatever the early
// start built (and its jobs, which wake the frame loop) must be gone by then.
using LateStop = std::function<void()>;

// Returns when the window has closed and the application has been dropped.
Status run_frame(const WindowOptions& options, const AppCreator& create, const EarlyStart& early = nullptr,
                 const LateStop& late = nullptr);

}  // namespace zelphar
