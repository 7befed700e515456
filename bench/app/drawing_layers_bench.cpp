// Drawing layers in the program at 1200 x 760 under SDL's offscreen driver:
//  1. a 116 MB DXF of about 1,000,000 vertices (200,000 of them in 3-D lines, the
//     import's limit, the rest in flat lines the import drops) from the file to layers
//     drawn in the view through the import job, against the core reader alone
//     (goal: at most 1.3x);
//  2. the frame time of a 1,000,000-point view while it turns, with those layers and with
//     layers of 1,000,000 vertices shown, against the same frames without layers, and the
//     same for still frames (goal: at most 1.5x).
// Usage: drawing_layers_bench [megabytes] (default 116).

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "commands/cloud_install.h"
#include "dxf/dxf.h"
#include "jobs/drawing_job.h"
#include "view/view_key.h"
#include "view_bench_window.h"
#include "zelphar/drawing_io.h"
#include "zelphar/utf8.h"

using namespace zelphar;
using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

namespace {

constexpr int kFrames = 10, kRuns = 3;
constexpr int kLayers = 8;

double ms_since(Clock::time_point t0) {
  return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

uint64_t next(uint64_t& s) {
  s = s * 6364136223846793005ULL + 1442695040888963407ULL;
  return s >> 11;
}

// A wandering line of `n` vertices over the cloud, at height `z` (0: flat, dropped by the import).
std::vector<dxf::Point> wander(uint64_t& s, int n, double z) {
  std::vector<dxf::Point> line;
  double x = static_cast<double>(next(s) % 480) - 240, y = static_cast<double>(next(s) % 480) - 240;
  for (int i = 0; i < n; ++i) {
    x = std::clamp(x + static_cast<double>(next(s) % 2001) / 1000.0 - 1.0, -249.0, 249.0);
    y = std::clamp(y + static_cast<double>(next(s) % 2001) / 1000.0 - 1.0, -249.0, 249.0);
    // Millimetres, as drawings are written: the text stays short.
    const auto mm = [](double v) { return std::round(v * 1000.0) / 1000.0; };
    line.push_back({mm(x), mm(y), z == 0 ? 0.0 : z + static_cast<double>(next(s) % 100) / 100.0});
  }
  return line;
}

// 200,000 vertices of 3-D lines over the layers, then flat lines up to `bytes`.
size_t write_dxf(const fs::path& path, size_t bytes) {
  dxf::Writer w;
  for (int l = 0; l < kLayers; ++l) (void)w.add_layer("層" + std::to_string(l), 0x3050F0 + l * 0x101000);
  uint64_t s = 7;
  size_t vertices = 0, estimated = 0;
  for (size_t taken = 0; taken < kMaxDrawingReadPoints; taken += 100, vertices += 100, estimated += 100 * 160)
    (void)w.add_3d_polyline("層" + std::to_string(taken / 100 % kLayers), wander(s, 100, 1.5));
  for (; estimated < bytes; vertices += 100, estimated += 100 * 160)
    (void)w.add_3d_polyline("層" + std::to_string(vertices / 100 % kLayers), wander(s, 100, 0));
  std::ofstream(path, std::ios::binary) << w.to_ascii();
  return vertices;
}

// 10,000 lines of 100 vertices in 8 layers.
std::vector<CadLayer> million_vertex_layers() {
  std::vector<CadLayer> layers(kLayers);
  uint64_t s = 11;
  for (int l = 0; l < kLayers; ++l) {
    layers[l].name = "多" + std::to_string(l);
    layers[l].colour = Rgb{static_cast<uint8_t>(60 + l * 20), 200, 255};
  }
  for (int i = 0; i < 10'000; ++i) {
    Polyline3d line;
    for (const dxf::Point& p : wander(s, 100, 1.5)) line.push_back({p.x, p.y, p.z});
    layers[i % kLayers].polylines.push_back(std::move(line));
  }
  for (CadLayer& l : layers) mark_polylines_changed(l);
  return layers;
}

struct Gui {
  zelphar_bench::ViewBenchWindow& window;
  App& app;
  void frame() { window.frame(); }
  // Mean over kFrames; a turning view changes the camera before every frame.
  double frame_ms(bool turning) {
    for (int i = 0; i < 2; ++i) frame();
    const auto t0 = Clock::now();
    for (int i = 0; i < kFrames; ++i) {
      if (turning) app.state.view.camera.yaw += 1.0;
      frame();
    }
    return ms_since(t0) / kFrames;
  }
};

// From the job's start until its layers are in the view's image. With `frames_meanwhile`
// the program draws frame after frame while the job reads, as the offscreen driver's
// software rasteriser does on the processor the job needs; without, the job's channel is
// polled every 5 ms and the frame that takes the layers follows, as with a GPU whose
// frames cost the processor next to nothing.
double import_to_drawn_ms(Gui& gui, const fs::path& path, bool frames_meanwhile) {
  AppState& s = gui.app.state;
  s.work.drawing_layers.clear();
  gui.frame();
  const uint64_t drawn = gui.app.overlay_gpu->layers->images_drawn();
  const auto t0 = Clock::now();
  if (!start_drawing_job(s, gui.app.services, path_utf8(path))) return -1;
  FrameRequests requests;
  double installed = 0, install = 0;
  while (s.work.drawing_layers.empty() || gui.app.overlay_gpu->layers->images_drawn() == drawn) {
    if (frames_meanwhile || !s.jobs.drawing_import) {
      gui.frame();
    } else {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
      const auto p0 = Clock::now();
      poll_drawing_job(s, gui.app.services, requests);
      if (!s.jobs.drawing_import) install = ms_since(p0);
      installed = ms_since(t0);
    }
    if (ms_since(t0) > 600'000) return -1;
  }
  const double total = ms_since(t0);
  if (!frames_meanwhile)
    std::printf(
        "    job read %.1f ms, layers installed %.1f ms, then the frame that uploads and draws them %.1f "
        "ms\n",
        installed - install, install, total - installed);
  return total;
}

int run(zelphar_bench::ViewBenchWindow& window, size_t megabytes) {
  App& app = window.app();
  const fs::path dir =
      fs::temp_directory_path() /
      utf8_path("zelphar_drawing_layers_bench_" + std::to_string(Clock::now().time_since_epoch().count()));
  fs::create_directories(dir);
  const fs::path dxf_path = dir / "large.dxf";
  const size_t file_vertices = write_dxf(dxf_path, megabytes * 1'000'000);
  const double file_mb = static_cast<double>(fs::file_size(dxf_path)) / 1e6;

  Gui gui{window, app};
  install_loaded_cloud(app.state, LoadedCloud{"", zelphar_bench::square_cloud(), 0}, 1, app.services.view);
  for (int i = 0; i < 3; ++i) gui.frame();

  double reader = 1e300, program = 1e300, program_framed = 1e300;
  size_t taken = 0;
  for (int r = 0; r < kRuns; ++r) {
    const auto t0 = Clock::now();
    Result<Drawing> d = load_drawing(dxf_path);
    reader = std::min(reader, ms_since(t0));
    if (!d) {
      std::fprintf(stderr, "%s\n", d.err().text.c_str());
      return 1;
    }
    const double ms = import_to_drawn_ms(gui, dxf_path, false),
                 framed = import_to_drawn_ms(gui, dxf_path, true);
    if (ms < 0 || framed < 0) {
      std::fprintf(stderr, "the import never reached the view\n");
      return 1;
    }
    program = std::min(program, ms);
    program_framed = std::min(program_framed, framed);
  }
  for (const CadLayer& l : app.state.work.drawing_layers)
    for (const Polyline3d& p : l.polylines) taken += p.size();
  std::printf("DXF %.1f MB, %zu vertices, %zu taken into %zu layers (best of %d)\n", file_mb, file_vertices,
              taken, app.state.work.drawing_layers.size(), kRuns);
  std::printf("  load_drawing alone                     %8.1f ms\n", reader);
  std::printf("  import job to layers drawn in the view %8.1f ms  ratio %.2f x (goal <= 1.3 x)\n", program,
              program / reader);
  std::printf(
      "  the same, frames drawn all along       %8.1f ms  ratio %.2f x (software rasteriser beside the "
      "job)\n",
      program_framed, program_framed / reader);

  const std::vector<CadLayer> imported = app.state.work.drawing_layers;
  const std::vector<CadLayer> million = million_vertex_layers();
  double bare[2], with_imported[2], with_million[2];
  size_t drawn_imported = 0, drawn_million = 0;
  for (int turning = 1; turning >= 0; --turning) {
    app.state.work.drawing_layers.clear();
    bare[turning] = gui.frame_ms(turning != 0);
    app.state.work.drawing_layers = imported;
    with_imported[turning] = gui.frame_ms(turning != 0);
    drawn_imported = app.overlay_gpu->layers->indices_drawn();
    app.state.work.drawing_layers = million;
    with_million[turning] = gui.frame_ms(turning != 0);
    drawn_million = app.overlay_gpu->layers->indices_drawn();
  }
  std::printf("view frame, 1,000,000 points (%d frames each; layers uploaded %llu times)\n", kFrames,
              static_cast<unsigned long long>(app.overlay_gpu->layers->uploads()));
  std::printf("  indices in the last image (restarts included): %zu of the import's, %zu of the million\n",
              drawn_imported, drawn_million);
  for (int turning = 1; turning >= 0; --turning) {
    std::printf("%s\n", turning ? "frames redrawn (the view turning)" : "still frames (the image kept)");
    std::printf("  without layers                  %8.1f ms\n", bare[turning]);
    std::printf("  %7zu vertices of the import   %8.1f ms  ratio %.2f x (goal <= 1.5 x)\n", taken,
                with_imported[turning], with_imported[turning] / bare[turning]);
    std::printf("  1,000,000 vertices in 8 layers  %8.1f ms  ratio %.2f x (goal <= 1.5 x)\n",
                with_million[turning], with_million[turning] / bare[turning]);
  }
  fs::remove_all(dir);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const size_t megabytes = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 116;
  zelphar_bench::ViewBenchWindow window("zelphar_drawing_layers_bench");
  if (!window.ok()) return 1;
  return run(window, megabytes);
}
