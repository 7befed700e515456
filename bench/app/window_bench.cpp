// Frame time of the whole window at 1200 x 760 under SDL's offscreen driver with a
// 1,000,000-point cloud open and every panel shown (tab bar, tool panel, class panel,
// right column, status bars), against the 3-D view alone: the central view with its
// image, strip and overlay buttons, once in the area the panels leave it and once
// filling the window. Frames are timed redrawn (the view turning) and still (the view's
// image kept); beside each frame's time, the time of the program's calls in it before
// the GPU finishes (a software rasteriser spends the rest filling pixels).
// Goal: the whole window at most 1.1x the 3-D view alone.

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

// A still frame takes a few milliseconds, which a busy machine's scheduling blurs: it is
// timed over ten times as many frames as a redrawn one.
constexpr int kRedrawnFrames = 6, kStillFrames = 60, kRounds = 7;

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// A kind of frame: the whole frame's time, and the time of the program's own calls in it
// (laying out the GUI and queueing the GPU's work) before the GPU finishes.
struct Timing {
  std::vector<double> frame, calls;
  template <class Draw>
  void add(zelphar_bench::ViewBenchWindow& window, int frames, Draw draw) {
    double calls_ms = 0;
    auto timed = [&] {
      const auto t = Clock::now();
      draw();
      calls_ms += std::chrono::duration<double, std::milli>(Clock::now() - t).count();
    };
    window.frame_of(timed);  // warm-up
    calls_ms = 0;
    const auto t0 = Clock::now();
    for (int i = 0; i < frames; ++i) window.frame_of(timed);
    frame.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count() / frames);
    calls.push_back(calls_ms / frames);
  }
};

struct Figures {
  Timing window, view_in_area, view_filling;
};

// The three kinds of frame in turn, round after round, so that a busy machine slows all
// of them alike; the median round of each is printed.
Figures measure(zelphar_bench::ViewBenchWindow& window, int frames) {
  App& app = window.app();
  FrameContext context;
  auto view_alone = [&](ViewArea area) {
    return [&app, area] {
      app.state.view.area = area;
      std::vector<Command> commands;  // nothing clicks: the queue stays empty
      draw_central_view(app.state, commands, *app.renderer, *app.overlay_gpu);
    };
  };
  Figures f;
  for (int r = 0; r < kRounds; ++r) {
    f.window.add(window, frames, [&] { app.update(context); });
    const ViewArea left_by_panels = app.state.view.area;
    f.view_in_area.add(window, frames, view_alone(left_by_panels));
    f.view_filling.add(window, frames,
                       view_alone({0, 0, zelphar_bench::kWindowWidth, zelphar_bench::kWindowHeight}));
    window.frame();  // the panels take their strips again
  }
  return f;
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
  std::printf("each figure the median of %d rounds of %d frames (redrawn) or %d (still)\n", kRounds,
              kRedrawnFrames, kStillFrames);
  std::printf("%-30s %-9s %10s %13s %13s %8s %10s\n", "frames", "ms", "window", "view_in_area",
              "view_filling", "w/area", "w/filling");
  for (int redrawn = 1; redrawn >= 0; --redrawn) {
    app.renderer->enable_timing(redrawn != 0);
    const Figures f = measure(window, redrawn ? kRedrawnFrames : kStillFrames);
    const char* kind = redrawn ? "redrawn (the view turning)" : "still (the view's image kept)";
    for (bool calls : {false, true}) {
      auto of = [calls](const Timing& t) { return median(calls ? t.calls : t.frame); };
      const double w = of(f.window), a = of(f.view_in_area), v = of(f.view_filling);
      std::printf("%-30s %-9s %10.2f %13.2f %13.2f %7.2fx %9.2fx\n", calls ? "" : kind,
                  calls ? "calls" : "frame", w, a, v, w / a, w / v);
    }
  }
  std::printf("goal: the whole window at most 1.1x the 3-D view alone\n");
  return 0;
}
