// Per-frame cost of the class panel and the right column with 256 listed classes and a
// 50-million-point cloud, beside the frame of the 3-D view alone (the renderer's passes
// over the 4,000,000 drawn points and the GUI drawing the view image), at 1200 x 760
// under SDL's offscreen driver. The panels read the cached class counts and the cloud's
// summary; nothing is recounted per frame, and only the class rows in sight are laid out.
// Printed: the panels' own time on the processor, and what the whole frame grew by with
// them (on a software rasteriser most of that is filling and blending their pixels).
// Goal: the panels within 5 % of the view frame.

#include <chrono>
#include <cmath>
#include <cstdio>
#include <vector>

#include "bench_window.h"
#include "panels/kit/theme.h"
#include "panels/panel_frame.h"
#include "panels/ui_side.h"
#include "shell/font_install.h"
#include "state/app_state.h"
#include "terrain_view.h"
#include "view/render.h"

using namespace zelphar;
using namespace zelphar_bench;

namespace {

constexpr uint32_t kWidth = 1200, kHeight = 760;
constexpr int kFrames = 20;
constexpr size_t kCloudPoints = 50'000'000, kDrawnPoints = 4'000'000;

// A cloud of 50 million points over every class code, as its install leaves the state.
void fill_state(AppState& app) {
  PointCloud cloud;
  cloud.classes.resize(kCloudPoints);
  for (size_t i = 0; i < kCloudPoints; ++i) cloud.classes[i] = static_cast<uint8_t>(i % 256);
  for (uint8_t c : cloud.classes) ++cloud.class_histogram[c];
  cloud.source_point_count = kCloudPoints;
  for (int c = 0; c < 256; ++c)
    app.work.class_counts.push_back({static_cast<uint8_t>(c), cloud.class_histogram[c]});
  app.work.cloud = std::move(cloud);
  CloudInfo info;
  info.file_name = "site_50m.laz";
  info.las_version = "1.4";
  info.point_total = kCloudPoints;
  info.points_shown = kDrawnPoints;
  info.extent_x = info.extent_y = 1000;
  info.height_range = 40;
  info.load_seconds = 12.5f;
  info.point_format = 6;
  app.work.cloud_info = info;
  app.view.right_column_visible = true;
}

// One frame: the renderer's passes, then the GUI with the view image and, when asked,
// the two panels beside it.
double frame(Renderer& renderer, const Mat4& vp, const ClassPalette& palette, AppState* app,
             double& panels_ms) {
  glFinish();
  const auto t0 = Clock::now();
  renderer.draw_frame(kWidth, kHeight, vp, 3.0f, palette);
  ImGui_ImplOpenGL3_NewFrame();
  ImGui_ImplSDL2_NewFrame();
  ImGui::NewFrame();
  float x = 0, w = kWidth;
  if (app) {
    const auto tp = Clock::now();
    std::vector<Command> commands;
    app->view.area = {0, 0, static_cast<float>(kWidth), static_cast<float>(kHeight)};
    PanelFrame f{*app, app->view, app->tabs, commands};
    draw_class_panel(f);
    draw_info_panel(f);
    panels_ms += ms_since(tp);
    x = app->view.area.x;
    w = app->view.area.w;
  }
  view_image_window(renderer.post_texture(), x, w, kHeight);
  render_gui(kWidth, kHeight);
  return ms_since(t0);
}

}  // namespace

int main() {
  BenchWindow window = open_bench_window("panels_bench", kWidth, kHeight);
  if (!window.gui) return 1;
  install_japanese_fonts(window.gui);
  apply_theme(window.gui, false);

  TerrainView scene = open_terrain_view(kWidth, kHeight);
  if (!scene.renderer) return 1;
  Renderer& renderer = *scene.renderer;
  const Mat4& vp = scene.view_projection;
  const ClassPalette& palette = scene.palette;
  renderer.set_point_chunks(
      terrain(kDrawnPoints, [](size_t i, PointVertex& p) { p.class_id = static_cast<uint32_t>(i % 256); }));
  AppState app;
  fill_state(app);

  double view_ms = 0, with_ms = 0, panels_ms = 0, unused = 0;
  for (int f = -2; f < kFrames; ++f) {  // two frames warm up (fonts, icons, buffers)
    double p = 0;
    const double v = frame(renderer, vp, palette, nullptr, unused);
    const double w = frame(renderer, vp, palette, &app, p);
    if (f < 0) continue;
    view_ms += v;
    with_ms += w;
    panels_ms += p;
  }
  const double k = 1.0 / kFrames;
  std::printf("%-8s %-8s %12s %14s %14s %12s %10s\n", "classes", "points", "view_ms", "view+panels",
              "panels_cpu_ms", "added_ms", "panels/view");
  const double added = (with_ms - view_ms) * k;
  std::printf("%-8zu %-8zu %12.2f %14.2f %14.3f %12.3f %9.2f%%\n", app.work.class_counts.size(), kCloudPoints,
              view_ms * k, with_ms * k, panels_ms * k, added,
              100.0 * std::max(added, panels_ms * k) / (view_ms * k));
  std::printf("goal: the panels within 5%% of the view frame\n");
  scene.renderer.reset();
  close_bench_window(window);
  return 0;
}
