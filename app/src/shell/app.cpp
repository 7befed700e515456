#include "shell/app.h"

#include <SDL.h>
#include <imgui.h>
#include <imgui_internal.h>  // the context hook of the injected input

#include <algorithm>
#include <cstdio>

#include "commands/apply.h"
#include "commands/open_events.h"
#include "commands/save_points.h"
#include "commands/work_file_commands.h"
#include "dialogs/borvane_ui.h"
#include "dialogs/file_dialog.h"
#include "dialogs/tool_windows.h"
#include "dialogs/ui_dialogs.h"
#include "os/process.h"
#include "overlays/underlays.h"
#include "panels/kit/theme.h"
#include "panels/ui_side.h"
#include "selftest/parcel_self_test.h"
#include "selftest/view_hooks.h"
#include "shell/app_start.h"
#include "shell/font_install.h"
#include "shell/frame_update.h"
#include "shell/open_queue.h"
#include "shell/settings.h"
#include "state/range_region.h"
#include "view/central_view.h"
#include "view/renderer_warm_up.h"
#include "view/screenshot.h"

namespace zelphar {
namespace {

constexpr uint32_t kBusyFrameMs = 16;

ChosenFile from_dialog(const zdialogs::DialogResult& r) {
  ChosenFile chosen;
  if (r.status == zdialogs::DialogStatus::Chosen) chosen.path = r.path;
  if (r.status == zdialogs::DialogStatus::Failed) chosen.error = r.error;
  return chosen;
}

ChosenFile choose_file(const FileRequest& request) {
  zdialogs::FileDialogOptions o;
  o.title = request.title;
  for (const auto& [label, patterns] : request.filters) o.filters.push_back({label, patterns});
  o.default_name = request.default_name;
  o.folder = request.start_folder;
  if (request.folder_only) return from_dialog(zdialogs::choose_folder(o));
  return from_dialog(request.save ? zdialogs::choose_file_to_save(o) : zdialogs::choose_file_to_open(o));
}

ChosenFile choose_temp_folder() {
  zdialogs::FileDialogOptions o;
  o.title = "一時ファイルを置くフォルダを選んでください";
  return from_dialog(zdialogs::choose_folder(o));
}

ChosenFile choose_point_file() {
  FileRequest r;
  r.filters = {{"点群 (LAS/LAZ/TXT/CSV/標高TIFF)",
                {"*.las", "*.laz", "*.txt", "*.csv", "*.xyz", "*.pts", "*.asc", "*.tif", "*.tiff", "*.LAS",
                 "*.LAZ", "*.TXT", "*.CSV", "*.XYZ", "*.PTS", "*.ASC", "*.TIF", "*.TIFF"}}};
  return choose_file(r);
}

UpdateServices make_services(App& app) {
  UpdateServices s;
  s.open = default_open_services(wake_frame);
  s.view.set_points = [&app](size_t count, const PointVertexFill& fill) {
    app.renderer->set_point_chunks(count, fill);
  };
  s.view.set_point_list = [&app](std::span<const PointVertex> points) {
    app.renderer->set_point_chunks(points);
  };
  s.view.set_origin = [&app](const Vec3d& origin) { app.renderer->set_origin(origin); };
  s.view.clear_underlays = [&app] { app.renderer->clear_underlays(); };
  s.view.set_clipped_points = [&app](const PointVertexList* points) {
    app.renderer->set_clipped_subset_chunks(points);
  };
  s.view.set_underlay_mesh = [&app](size_t index, uint32_t cells, std::span<const float> heights) {
    app.renderer->set_underlay_mesh(index, cells, heights);
  };
  s.view.add_underlay = [&app](const UnderlayImage& u, std::span<const uint8_t> rgba) {
    UnderlayCorners corners;
    for (size_t k = 0; k < corners.size(); ++k) corners[k] = {u.corners[k].x, u.corners[k].y};
    return app.renderer->add_underlay(u.width, u.height, rgba, corners, underlay_draw_height(u));
  };
  s.view.remove_underlay = [&app](size_t index) { app.renderer->remove_underlay(index); };
  s.pop_open_request = [] { return pop_open_request(); };
  s.shown_points = [&app] { return static_cast<uint64_t>(app.renderer->total_chunk_points()); };
  s.print = [](const std::string& line) {
    std::fputs(line.c_str(), stdout);
    std::fflush(stdout);
  };
  s.log = [](const std::string& line) { std::fprintf(stderr, "%s\n", line.c_str()); };
  s.choose_point_file = choose_point_file;
  s.choose_temp_folder = choose_temp_folder;
  s.apply_theme = [](bool dark) { apply_theme(ImGui::GetCurrentContext(), dark); };
  s.save_theme = save_theme;
  s.choose_file = choose_file;
  s.save_work_file = [&app](AppState& state) { save_work_file(state, app.services, std::nullopt, false); };
  s.open.open_work_file = [&app](AppState& state, const std::string& path) {
    open_work_file(state, app.services, path);
  };
  s.save_points_as = [&app](AppState& state) { save_points_as(state, app.services, std::nullopt); };
  return s;
}

// Escape and Enter presses without modifiers are taken out of this frame's input while
// a question waits, so no other widget sees them; returns the Escape presses taken.
int swallow_question_keys(const AppState& app) {
  if (!dialog_as<PendingConfirm>(app.dialog)) return 0;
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

// The window's close button asks first while there is work to lose.
void step_close_request(AppState& app, FrameContext& frame) {
  if (!frame.close_requested() || !close_needs_question(app)) return;
  frame.cancel_close();
  app.dialog = ExitConfirmDialog{};
}

void warm_up_renderer(App& app) {
  if (app.renderer_warmed) return;
  const auto points =
      renderer_warm_up_points(app.state, is_software_renderer(app.state.view.gpu_adapter.c_str()),
                              app.renderer->total_chunk_points());
  if (!points) return;
  app.renderer->warm_up(static_cast<size_t>(*points));
  app.renderer_warmed = true;
}

}  // namespace

std::unique_ptr<App> app_prepare(const std::vector<std::string>& arguments, const SelfTestPlan& plan) {
  set_open_queue_context(wake_frame);
  auto app = std::make_unique<App>();
  AppStartInputs in;  // the adapter is not known yet: app_new sets it
  in.arguments = arguments;
  in.pid = zos::current_process_id();
  in.temp_area = init_temp_area();
  in.local_data = local_data_dir();
  in.process_folder = process_temp_folder_path();
  in.process_may_run = zos::process_may_be_running;
  in.plan = plan;
  fill_app_state(app->state, in);
  app->services = make_services(*app);
  // The view's uploads wait for the first frame, by which time the renderer exists.
  open_pending_path(app->state, app->services);
  return app;
}

Result<std::unique_ptr<FrameApp>> app_new(CreationContext& context, const SelfTestPlan& plan,
                                          std::unique_ptr<App> prepared) {
  if (!context.gpu) return error(kNoGpuText);
  std::unique_ptr<App> app = prepared ? std::move(prepared) : app_prepare(context.arguments, plan);
  set_adapter(app->state, context.renderer_name, is_software_renderer(context.renderer_name.c_str()));

  app->state.view.font_warning = install_japanese_fonts(context.gui);
  app->state.view.dark_theme = load_theme_is_dark();
  apply_theme(context.gui, app->state.view.dark_theme);
  std::string render_error;
  app->renderer = Renderer::create(&render_error);
  if (!app->renderer) return error(render_error.empty() ? std::string(kNoGpuText) : render_error);
  if (app->state.selftest.plan.inject) {
    // After the platform back-end has filled in the real input, before ImGui reads it.
    ImGuiContextHook hook;
    hook.Type = ImGuiContextHookType_NewFramePre;
    hook.Callback = [](ImGuiContext*, ImGuiContextHook* h) {
      static_cast<App*>(h->UserData)->inject_raw_input();
    };
    hook.UserData = app.get();
    app->inject_gui = context.gui;
    app->inject_hook = ImGui::AddContextHook(context.gui, &hook);
  }
  app->overlay_gpu = std::make_unique<OverlayGpu>();
  app->overlay_gpu->layers = LayerLines::create(&render_error);
  if (!app->overlay_gpu->layers) return error(render_error);
  app->overlay_gpu->picture = ViewPicture::create(&render_error);
  if (!app->overlay_gpu->picture) return error(render_error);
  return std::unique_ptr<FrameApp>(std::move(app));
}

App::~App() {
  if (inject_gui) ImGui::RemoveContextHook(inject_gui, inject_hook);
}

void App::inject_raw_input() {
  ImGuiIO& io = ImGui::GetIO();
  for (const InjectEvent& e : raw_input_hook(state, inject, services)) {
    inject.pointer.take(e);
    if (e.kind == InjectKind::Wheel) io.MouseWheel += 1.0f;
  }
  if (!inject.pointer.at) return;
  io.MousePos = ImVec2(inject.pointer.at->x, inject.pointer.at->y);
  io.MouseDown[0] = inject.pointer.down;
}

void App::update(FrameContext& frame) {
  FrameInput input;
  input.dt = ImGui::GetIO().DeltaTime;
  input.now = static_cast<double>(SDL_GetTicks64()) / 1000.0;
  input.escape_presses = swallow_question_keys(state);
  input.dropped_files = frame.dropped_files();
  FrameRequests requests;
  update_before_panels(state, input, services, requests);

  // Panels and dialogs only queue what their buttons do; it takes effect here, after the
  // panels (so a dialog they open shows this frame) and after the dialogs.
  std::vector<Command> commands;
  const ImGuiViewport* vp = ImGui::GetMainViewport();
  state.view.area = {vp->WorkPos.x, vp->WorkPos.y, vp->WorkSize.x, vp->WorkSize.y};
  PanelFrame panels{state, state.view, state.tabs, commands};
  panels.can_save_work = static_cast<bool>(services.save_work_file);
  panels.can_save_points = static_cast<bool>(services.save_points_as);
  draw_panels(panels);
  update_clipped_subset(state, input, services, requests);
  renderer->set_renderer_region(range_region(state.tabs.of<ClipTab>()));
  draw_central_view(state, commands, *renderer, *overlay_gpu);
  run_view_self_tests(state, services);
  warm_up_renderer(*this);
  bool commanded = !commands.empty();
  apply_all(state, services, requests, commands);
  commands.clear();

  step_close_request(state, frame);
  DialogFrame dialogs{state, commands, static_cast<bool>(services.save_work_file),
                      static_cast<bool>(services.save_points_as)};
  show_dialogs(dialogs, state.dialog);
  ToolWindowFrame tools{state, state.tabs, state.overlays, commands};
  show_tool_windows(tools);
  commanded = commanded || !commands.empty();
  apply_all(state, services, requests, commands);
  // The underlay result, the parcel self-test and the Borvane window arrive with the
  // overlays.
  show_borvane_window(state, services, requests);
  step_parcel_self_test(state, input, services, requests);

  if (commanded) requests.repaint = true;
  if (requests.repaint) {
    // While a job works, frames that no input asked for come at a display's rate, so the
    // job keeps the processor (a software rasteriser spends tens of milliseconds of it on
    // every frame).
    if (state.jobs.busy()) {
      frame.request_repaint_after(kBusyFrameMs);
    } else {
      frame.request_repaint();
    }
  }
  if (requests.repaint_after_ms) frame.request_repaint_after(*requests.repaint_after_ms);
  const std::optional<std::string>& shot = state.selftest.plan.shot;
  if (requests.screenshot && shot) {
    const std::string path = *shot;
    frame.request_screenshot([path, &frame](uint32_t w, uint32_t h, std::vector<uint8_t> rgba) {
      if (auto line = save_screenshot_file(path, w, h, rgba)) std::fprintf(stderr, "%s\n", line->c_str());
      frame.request_close();
    });
  }
  if (requests.close) frame.request_close();
}

}  // namespace zelphar
