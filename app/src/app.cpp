#include "app.h"

#include <SDL.h>
#include <imgui.h>

#include <algorithm>
#include <cstdio>

#include "font_install.h"
#include "messages.h"
#include "open_queue.h"
#include "os/process.h"
#include "screenshot.h"

namespace zelphar {
namespace {

constexpr uint32_t kBusyFrameMs = 16;
constexpr uint64_t kWarmUpMinPoints = 100'000;
constexpr uint64_t kWarmUpLoadRatio = 8;  // loading a point costs about an eighth of drawing one

void apply_theme(ImGuiContext* gui, bool dark) {
  ImGui::SetCurrentContext(gui);
  if (dark) {
    ImGui::StyleColorsDark();
  } else {
    ImGui::StyleColorsLight();
  }
}

UpdateServices make_services(App& app) {
  UpdateServices s;
  s.open = default_open_services(wake_frame);
  s.view.set_points = [&app](std::span<const PointVertex> points) { app.renderer->set_point_chunks(points); };
  s.view.set_origin = [&app](const Vec3d& origin) { app.renderer->set_origin(origin); };
  s.view.clear_underlays = [&app] { app.renderer->clear_underlays(); };
  s.pop_open_request = [] { return pop_open_request(); };
  s.shown_points = [&app] { return static_cast<uint64_t>(app.renderer->total_chunk_points()); };
  s.print = [](const std::string& line) {
    std::fputs(line.c_str(), stdout);
    std::fflush(stdout);
  };
  s.log = [](const std::string& line) { std::fprintf(stderr, "%s\n", line.c_str()); };
  return s;
}

// Escape and Enter presses without modifiers are taken out of this frame's input while
// a question waits, so no other widget sees them; returns the Escape presses taken.
int swallow_question_keys(const AppState& app) {
  if (app.pending_confirm.kind == -1) return 0;
  ImGuiIO& io = ImGui::GetIO();
  if (io.KeyCtrl || io.KeyShift || io.KeyAlt || io.KeySuper) return 0;
  int escapes = 0;
  for (ImGuiKey key : {ImGuiKey_Escape, ImGuiKey_Enter, ImGuiKey_KeyPadEnter}) {
    const int index = ImGui::GetKeyIndex(key);
    if (index < 0 || index >= 512 || !ImGui::IsKeyPressed(index, false)) continue;
    if (key == ImGuiKey_Escape) ++escapes;
    io.KeysDown[index] = false;
    io.KeysDownDuration[index] = -1.0f;
  }
  return escapes;
}

// A software rasteriser draws its first large point sets a third more slowly (see
// Renderer::warm_up); the warm-up blocks this thread for about as long as drawing the
// display subset, so it runs only while a load of many times as many points works.
void warm_up_renderer(App& app) {
  if (app.renderer_warmed || !app.jobs.load_slot || !app.subset_guess) return;
  if (app.renderer->total_chunk_points() != 0 || !is_software_renderer(app.gpu_adapter.c_str())) return;
  const uint64_t count = app.subset_guess->count, shown = std::min(count, app.subset_guess->size);
  if (shown < kWarmUpMinPoints || count / kWarmUpLoadRatio < shown) return;
  app.renderer->warm_up(static_cast<size_t>(shown));
  app.renderer_warmed = true;
}

}  // namespace

ViewArea& view_area() {
  static ViewArea area;
  return area;
}

std::unique_ptr<App> app_prepare(const std::vector<std::string>& arguments) {
  set_open_queue_context(wake_frame);
  auto app = std::make_unique<App>();
  AppStartInputs in;  // the adapter is not known yet: app_new sets it
  in.arguments = arguments;
  in.pid = zos::current_process_id();
  in.temp_area = init_temp_area();
  in.local_data = local_data_dir();
  in.process_folder = process_temp_folder_path();
  in.process_may_run = zos::process_may_be_running;
  fill_app_state(*app, in);
  app->services = make_services(*app);
  // The view's uploads wait for the first frame, by which time the renderer exists.
  open_pending_path(*app, app->services);
  return app;
}

Result<std::unique_ptr<FrameApp>> app_new(CreationContext& context, std::unique_ptr<App> prepared) {
  if (!context.gpu) return error(kNoGpuText);
  std::unique_ptr<App> app = prepared ? std::move(prepared) : app_prepare(context.arguments);
  set_adapter(*app, context.renderer_name, is_software_renderer(context.renderer_name.c_str()));

  app->font_warning = install_japanese_fonts(context.gui);
  app->dark_theme = load_theme_is_dark();
  apply_theme(context.gui, app->dark_theme);
  std::string render_error;
  app->renderer = Renderer::create(&render_error);
  if (!app->renderer) return error(render_error.empty() ? std::string(kNoGpuText) : render_error);
  return std::unique_ptr<FrameApp>(std::move(app));
}

void App::update(FrameContext& frame) {
  FrameInput input;
  input.dt = ImGui::GetIO().DeltaTime;
  input.now = static_cast<double>(SDL_GetTicks64()) / 1000.0;
  input.escape_presses = swallow_question_keys(*this);
  input.dropped_files = frame.dropped_files();
  FrameRequests requests;
  update_before_panels(*this, input, services, requests);

  const ImGuiViewport* vp = ImGui::GetMainViewport();
  view_area() = {vp->WorkPos.x, vp->WorkPos.y, vp->WorkSize.x, vp->WorkSize.y};
  draw_top_panel(*this);
  draw_tool_panel(*this);
  draw_status_bar(*this);
  if (notice_bar_shown(*this)) draw_notice_bar(*this);
  // The class and layer panel on the left arrives with the class commands.
  if (right_column_shown(*this)) draw_info_panel(*this);
  // The clipped subset of the range tools arrives with them; the range region goes to
  // the renderer's clip copy already.
  renderer->set_renderer_region(std::nullopt);
  draw_central_view(*this);
  warm_up_renderer(*this);
  show_dialogs(*this, frame);
  // The underlay result, the parcel self-test and the Borvane window arrive with the
  // overlays.

  if (requests.repaint) {
    // While a job works, frames that no input asked for come at a display's rate, so the
    // job keeps the processor (a software rasteriser spends tens of milliseconds of it on
    // every frame).
    if (jobs.busy()) {
      frame.request_repaint_after(kBusyFrameMs);
    } else {
      frame.request_repaint();
    }
  }
  if (requests.repaint_after_ms) frame.request_repaint_after(*requests.repaint_after_ms);
  if (requests.screenshot && shot_request) {
    const std::string path = *shot_request;
    frame.request_screenshot([path, &frame](uint32_t w, uint32_t h, std::vector<uint8_t> rgba) {
      if (auto line = save_screenshot_file(path, w, h, rgba)) std::fprintf(stderr, "%s\n", line->c_str());
      frame.request_close();
    });
  }
  if (requests.close) frame.request_close();
}

}  // namespace zelphar
