// Frame time of the whole window at 1200 x 760 under SDL's offscreen driver with a
// 1,000,000-point cloud open and every panel shown (tab bar, tool panel, class panel,
// right column, status bars), against the 3-D view alone: the central view with its
// image, strip and overlay buttons, once in the area the panels leave it and once
// filling the window. Frames are timed redrawn (the view turning) and still (the view's
// image kept). Goal: the whole window at most 1.1x the 3-D view alone.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include "commands/cloud_install.h"
#include "view/central_view.h"
#include "view/render.h"
#include "view_bench_window.h"

using namespace zelphar;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kFrames = 6, kRounds = 5;

template <class Frame>
double mean_ms(Frame frame) {
  frame();  // warm-up
  const auto t0 = Clock::now();
  for (int i = 0; i < kFrames; ++i) frame();
  return std::chrono::duration<double, std::milli>(Clock::now() - t0).count() / kFrames;
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

struct Figures {
  double window = 0, view_in_area = 0, view_filling = 0;
};

// The three kinds of frame in turn, round after round, so that a busy machine slows all
// of them alike; the median round of each.
Figures measure(zelphar_bench::ViewBenchWindow& window) {
  App& app = window.app();
  auto view_alone = [&](ViewArea area) {
    return mean_ms([&] {
      window.frame_of([&] {
        app.state.view.area = area;
        std::vector<Command> commands;  // nothing clicks: the queue stays empty
        draw_central_view(app.state, commands, *app.renderer, *app.overlay_gpu);
      });
    });
  };
  std::vector<double> whole, in_area, filling;
  for (int r = 0; r < kRounds; ++r) {
    whole.push_back(mean_ms([&] { window.frame(); }));
    const ViewArea left_by_panels = app.state.view.area;
    in_area.push_back(view_alone(left_by_panels));
    filling.push_back(view_alone({0, 0, zelphar_bench::kWindowWidth, zelphar_bench::kWindowHeight}));
    window.frame();  // the panels take their strips again
  }
  return {median(whole), median(in_area), median(filling)};
}

}  // namespace

int main() {
  zelphar_bench::ViewBenchWindow window("zelphar_window_bench");
  if (!window.ok()) return 1;
  App& app = window.app();
  if (!app.renderer) return 1;
  install_loaded_cloud(app.state, LoadedCloud{"", zelphar_bench::square_cloud(), 0}, 1, app.services.view);
  app.state.view.right_column_visible = true;
  for (int i = 0; i < 3; ++i) window.frame();  // fit, fonts and icons
  const ViewArea area = app.state.view.area;
  std::printf("whole window %dx%d, 1,000,000 points, view area left by the panels %.0fx%.0f\n",
              zelphar_bench::kWindowWidth, zelphar_bench::kWindowHeight, area.w, area.h);
  std::printf("each figure the median of %d rounds of %d frames\n", kRounds, kFrames);
  std::printf("%-30s %10s %13s %13s %8s %10s\n", "frames", "window_ms", "view_in_area", "view_filling",
              "w/area", "w/filling");
  for (int redrawn = 1; redrawn >= 0; --redrawn) {
    app.renderer->enable_timing(redrawn != 0);
    const Figures f = measure(window);
    std::printf("%-30s %10.2f %13.2f %13.2f %7.2fx %9.2fx\n",
                redrawn ? "redrawn (the view turning)" : "still (the view's image kept)", f.window,
                f.view_in_area, f.view_filling, f.window / f.view_in_area, f.window / f.view_filling);
  }
  std::printf("goal: the whole window at most 1.1x the 3-D view alone\n");
  return 0;
}
