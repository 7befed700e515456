/*
 * Owns the whole life of the window: SDL, the GL context and ImGui are set up, the application is
 * created, frames are drawn on demand, and everything is torn down in reverse. The loop sleeps
 * until an event, a due repaint time or a repaint request gives it a reason to draw. FrameContext
 * carries events and requests between the loop and the application's update. Job threads reach the
 * loop only through wake_frame, whose mutex also guards the shutdown of SDL's event queue.
 */
#include "shell/frame.h"

#include <SDL.h>
#include <epoxy/gl.h>
#include <imgui.h>
#include <imgui_impl_opengl3.h>
#include <imgui_impl_sdl.h>

#include <algorithm>
#include <cstring>
#include <mutex>

namespace zelphar {
namespace {

// How long the next frame waits for the GPU to finish the last one (a software
// rasteriser would otherwise queue frames without end and lag behind).
constexpr GLuint64 kFenceWaitNs = 1'000'000'000;

// Whether SDL's event queue exists; a job thread may wake the loop at any moment, also
// while SDL is being shut down.
struct EventQueueState {
  // Guards both fields below, and is held while an event is pushed.
  std::mutex mutex;
  bool running = false;
  Uint32 wake_type = 0;
};

EventQueueState& event_queue() {
  static EventQueueState state;
  return state;
}

// The wake event type is registered once and kept, with 0 meaning not yet registered.
void set_event_queue_running(bool running) {
  EventQueueState& q = event_queue();
  std::lock_guard<std::mutex> lock(q.mutex);
  q.running = running;
  if (running && q.wake_type == 0) q.wake_type = SDL_RegisterEvents(1);
}

// The order matters: late stops the jobs while waking still works, then the flag turns wake_frame
// into a no-op, and only then does SDL go away.
void quit_sdl(const LateStop& late) {
  if (late) late();
  set_event_queue_running(false);
  SDL_Quit();
}

// OpenGL returns the bottom row first, so the rows are copied in reverse: with a height of 3,
// output row 0 comes from row 2. Four bytes per pixel fit the pack alignment of 4, so rows carry
// no padding.
std::vector<uint8_t> read_window_pixels(int width, int height) {
  std::vector<uint8_t> rows(static_cast<size_t>(width) * height * 4);
  glPixelStorei(GL_PACK_ALIGNMENT, 4);
  glReadBuffer(GL_BACK);
  glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, rows.data());
  std::vector<uint8_t> top_first(rows.size());
  const size_t stride = static_cast<size_t>(width) * 4;
  for (int y = 0; y < height; ++y)
    std::memcpy(&top_first[static_cast<size_t>(y) * stride],
                &rows[static_cast<size_t>(height - 1 - y) * stride], stride);
  return top_first;
}

void set_icon(SDL_Window* window, const WindowOptions& options) {
  if (options.icon_rgba.empty()) return;
  // The surface borrows the icon's bytes without copying them, and freeing it leaves them to the
  // options.
  SDL_Surface* s = SDL_CreateRGBSurfaceWithFormatFrom(
      const_cast<uint8_t*>(options.icon_rgba.data()), static_cast<int>(options.icon_width),
      static_cast<int>(options.icon_height), 32, static_cast<int>(options.icon_width * 4),
      SDL_PIXELFORMAT_RGBA32);
  if (!s) return;
  SDL_SetWindowIcon(window, s);
  SDL_FreeSurface(s);
}

}  // namespace

// The lock is held across the push, so quit_sdl cannot reach SDL_Quit between the check and the
// push. The event carries no data: its arrival alone makes the loop draw.
void wake_frame() {
  EventQueueState& q = event_queue();
  std::lock_guard<std::mutex> lock(q.mutex);
  if (!q.running) return;
  SDL_Event e{};
  e.type = q.wake_type;
  SDL_PushEvent(&e);
}

void clear_behind_gui() {
  // Each docked panel's fill was a third of a still frame's pixels, which a software
  // rasteriser blends one by one; a clear costs next to nothing.
  const ImVec4 fill = ImGui::GetStyle().Colors[ImGuiCol_WindowBg];
  // Alpha is fixed at 1, so a translucent theme colour still clears to an opaque background.
  glClearColor(fill.x, fill.y, fill.z, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT);
}

// The earliest request wins: with 1500 pending, asking for 100 ms at tick 1200 moves the time to
// 1300, while asking for 500 ms changes nothing.
void FrameContext::request_repaint_after(uint32_t ms) {
  const uint64_t at = SDL_GetTicks64() + ms;
  if (repaint_at_ms_ == 0 || at < repaint_at_ms_) repaint_at_ms_ = at;
}

class FrameLoop {
 public:
  static Status run(const WindowOptions& options, const AppCreator& create, const EarlyStart& early,
                    const LateStop& late);

 private:
  // ImGui sees each event first. A dropped path is copied before SDL's string is freed, since the
  // receiver of a drop event owns that string.
  static void handle_event(SDL_Event& event, FrameContext& frame) {
    ImGui_ImplSDL2_ProcessEvent(&event);
    if (event.type == SDL_QUIT) frame.user_close_ = true;
    if (event.type == SDL_DROPFILE && event.drop.file != nullptr) {
      frame.dropped_.emplace_back(event.drop.file);
      SDL_free(event.drop.file);
    }
  }
};

Status FrameLoop::run(const WindowOptions& options, const AppCreator& create, const EarlyStart& early,
                      const LateStop& late) {
  // A failure here returns without calling late, as early has not run yet.
  if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) return error(std::string("SDL: ") + SDL_GetError());
  set_event_queue_running(true);
  if (early) early();
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
  SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
  SDL_Window* window = SDL_CreateWindow(options.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                        static_cast<int>(options.width), static_cast<int>(options.height),
                                        SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
  if (!window) {
    // The error text is copied before shutdown, which could overwrite or clear it.
    const std::string text = SDL_GetError();
    quit_sdl(late);
    return error("SDL: " + text);
  }
  set_icon(window, options);
  SDL_GLContext gl = SDL_GL_CreateContext(window);
  CreationContext creation;
  if (gl) {
    SDL_GL_MakeCurrent(window, gl);
    SDL_GL_SetSwapInterval(1);
    // epoxy gives the version as major times ten plus minor, so 3.3 reads as 33. Without a context
    // gpu stays false, and the drawing steps below are skipped.
    creation.gpu = epoxy_gl_version() >= 33;
    const GLubyte* name = glGetString(GL_RENDERER);
    creation.renderer_name = name ? reinterpret_cast<const char*>(name) : "";
  }

  IMGUI_CHECKVERSION();
  ImGuiContext* gui = ImGui::CreateContext();
  ImGui::GetIO().IniFilename = nullptr;  // no window layout file in the working folder
  ImGui_ImplSDL2_InitForOpenGL(window, gl);
  if (creation.gpu) ImGui_ImplOpenGL3_Init("#version 330 core");
  creation.gui = gui;
  creation.arguments = options.arguments;

  Status result;
  {
    // A failed creation only stores its error; the teardown below is the same for both outcomes.
    Result<std::unique_ptr<FrameApp>> made = create(creation);
    if (!made) {
      result = made.err();
    } else {
      std::unique_ptr<FrameApp> app = std::move(made.value());
      FrameContext frame;
      frame.gui = gui;
      bool running = true;
      int extra_frames = 2;  // ImGui settles a layout over a frame or two
      GLsync in_flight = nullptr;
      while (running) {
        SDL_Event event;
        bool had_event = false;
        // Pending work skips the wait, and the events are then only polled.
        const bool busy = frame.repaint_ || extra_frames > 0;
        if (!busy) {
          int timeout = -1;
          if (frame.repaint_at_ms_ != 0) {
            const uint64_t now = SDL_GetTicks64();
            timeout = frame.repaint_at_ms_ > now
                          ? static_cast<int>(std::min<uint64_t>(frame.repaint_at_ms_ - now, 1000))
                          : 0;
          }
          // Each wait lasts at most a second: a repaint due in 250 ms waits 250, one due in 3000
          // waits 1000 and comes round again. With no repaint time set, -1 also becomes 1000. A
          // timeout of 0 means the repaint is already due.
          if (timeout != 0 && SDL_WaitEventTimeout(&event, timeout > 0 ? timeout : 1000)) {
            had_event = true;
            handle_event(event, frame);
          }
        }
        while (SDL_PollEvent(&event)) {
          had_event = true;
          handle_event(event, frame);
        }
        const uint64_t now = SDL_GetTicks64();
        const bool due = frame.repaint_at_ms_ != 0 && now >= frame.repaint_at_ms_;
        // A wait that merely ran out draws nothing.
        if (!(busy || had_event || due)) continue;
        if (in_flight) {
          glClientWaitSync(in_flight, GL_SYNC_FLUSH_COMMANDS_BIT, kFenceWaitNs);
          glDeleteSync(in_flight);
          in_flight = nullptr;
        }
        // An event yields two frames: the count goes to 2, drops to 1 for this frame, and keeps
        // the loop busy for one more.
        if (had_event) extra_frames = 2;
        if (extra_frames > 0) --extra_frames;
        // Requests are cleared before the update, so one made during it survives for the next
        // round.
        frame.repaint_ = false;
        if (due) frame.repaint_at_ms_ = 0;

        if (creation.gpu) ImGui_ImplOpenGL3_NewFrame();
        ImGui_ImplSDL2_NewFrame();
        ImGui::NewFrame();
        app->update(frame);
        frame.dropped_.clear();
        ImGui::Render();
        int w = 0, h = 0;
        SDL_GL_GetDrawableSize(window, &w, &h);
        if (creation.gpu) {
          glViewport(0, 0, w, h);
          clear_behind_gui();
          ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
          if (frame.screenshot_) {
            // The callback is moved out first, so it can request another screenshot while it runs.
            // The pixels are read before the swap, after which the back buffer's content is
            // undefined.
            ScreenshotCallback callback = std::move(frame.screenshot_);
            frame.screenshot_ = nullptr;
            callback(static_cast<uint32_t>(w), static_cast<uint32_t>(h), read_window_pixels(w, h));
          }
          SDL_GL_SwapWindow(window);
          in_flight = glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
        }
        // Tested after the update, which may have called cancel_close. A close requested by the
        // application itself has no such way back.
        if (frame.close_ || frame.user_close_) running = false;
      }
      if (in_flight) glDeleteSync(in_flight);
      app.reset();  // dropped while its GL context is still current
    }
  }
  if (creation.gpu) ImGui_ImplOpenGL3_Shutdown();
  ImGui_ImplSDL2_Shutdown();
  ImGui::DestroyContext(gui);
  if (gl) SDL_GL_DeleteContext(gl);
  SDL_DestroyWindow(window);
  quit_sdl(late);
  return result;
}

Status run_frame(const WindowOptions& options, const AppCreator& create, const EarlyStart& early,
                 const LateStop& late) {
  return FrameLoop::run(options, create, early, late);
}

}  // namespace zelphar
