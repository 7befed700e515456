// Frame time of the 3-D view with its overlays at 1200 x 760 under SDL's offscreen driver:
// a 1,000,000-point view with a TIN of 1,000,000 edges drawn as lines and 100
// measurements, against the same frame without them, with every frame redrawn and with
// still frames. Goal: at most 1.5x. The measurements are drawn into an image of their own,
// again only when the view or they change: the bench counts those images.

#include <chrono>
#include <cstdint>
#include <cstdio>

#include "commands/cloud_install.h"
#include "view/render.h"
#include "view_bench_window.h"

using namespace zelphar;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kFrames = 10;
constexpr int kSide = 1000;  // points and TIN vertices per side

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
    w.two_point_measurements.push_back({{{d, -100, 0}, {d + 30, 80, 5}}});
    w.measurements.push_back({{3, {{d, 100, 0}, {d + 6, 100, 0}, {d + 6, 106, 1}, {d, 106, 1}}}});
  }
}

// A turning view changes the camera before every frame.
double frame_ms(zelphar_bench::ViewBenchWindow& window, bool turning) {
  const auto t0 = Clock::now();
  for (int i = 0; i < kFrames; ++i) {
    if (turning) window.app().state.view.camera.yaw += 1.0;
    window.frame();
  }
  return std::chrono::duration<double, std::milli>(Clock::now() - t0).count() / kFrames;
}

}  // namespace

int main() {
  zelphar_bench::ViewBenchWindow window("zelphar_overlay_bench");
  if (!window.ok()) return 1;
  App& app = window.app();
  install_loaded_cloud(app.state, LoadedCloud{"", zelphar_bench::square_cloud(), 0}, 1, app.services.view);
  // Redrawn: the view turns, so every frame is drawn. Still: an unchanged frame keeps
  // its image, so only the overlays painted over it are redone.
  double bare[2], with[2];
  uint64_t images[2] = {0, 0};
  for (int redrawn = 1; redrawn >= 0; --redrawn) {
    if (app.renderer) app.renderer->enable_timing(redrawn != 0);
    frame_ms(window, false);  // fit and warm-up
    bare[redrawn] = frame_ms(window, redrawn != 0);
  }
  app.state.work.tins.push_back(line_tin());
  add_measurements(app.state.work);
  for (int redrawn = 1; redrawn >= 0; --redrawn) {
    if (app.renderer) app.renderer->enable_timing(redrawn != 0);
    frame_ms(window, false);
    const uint64_t before = app.overlay_gpu->measurements.images_drawn();
    with[redrawn] = frame_ms(window, redrawn != 0);
    images[redrawn] = app.overlay_gpu->measurements.images_drawn() - before;
  }
  std::printf("view frame, 1,000,000 points (%d frames each)\n", kFrames);
  for (int redrawn = 1; redrawn >= 0; --redrawn) {
    std::printf("%s\n", redrawn ? "frames redrawn (the view turning)" : "still frames (the image kept)");
    std::printf("  without overlays                        %8.1f ms\n", bare[redrawn]);
    std::printf("  1,000,000 TIN edges + 100 measurements  %8.1f ms\n", with[redrawn]);
    std::printf("  ratio %.2f x (goal <= 1.5 x); measurement images drawn in those frames: %llu\n",
                with[redrawn] / bare[redrawn], static_cast<unsigned long long>(images[redrawn]));
  }
  return 0;
}
