#pragma once
// The scene the renderer benchmarks draw: points over a square kilometre of gentle hills,
// and the renderer with a camera fitted to it from 30 degrees round and 40 degrees up.

#include <cmath>
#include <cstdio>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "view/render.h"

namespace zelphar_bench {

// `n` grey points of the hills; `shape(i, point)` gives point i its class and may lift it.
template <class Shape>
std::vector<zelphar::PointVertex> terrain(size_t n, Shape shape) {
  std::mt19937 rng(7);
  std::uniform_real_distribution<float> xy(-500, 500);
  std::vector<zelphar::PointVertex> v(n);
  for (size_t i = 0; i < n; ++i) {
    const float x = xy(rng), y = xy(rng);
    v[i] = {{x, y, 20 * std::sin(x * 0.01f) * std::cos(y * 0.013f)}, 0, 0x808080};
    shape(i, v[i]);
  }
  return v;
}

struct TerrainView {
  std::unique_ptr<zelphar::Renderer> renderer;
  zelphar::Camera camera;
  zelphar::Mat4 view_projection;
  zelphar::ClassPalette palette;
};

// The renderer drawing every frame (also when the view has not changed), eye-dome
// lighting set for the camera; a null renderer (and the reason on stderr) when it
// cannot be made.
inline TerrainView open_terrain_view(uint32_t width, uint32_t height) {
  using namespace zelphar;
  TerrainView t;
  std::string error;
  t.renderer = Renderer::create(&error);
  if (!t.renderer) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return t;
  }
  t.renderer->enable_timing(true);
  t.camera.yaw = 30;
  t.camera.pitch = 40;
  fit_camera_to_box(t.camera, {-500, -500, -20}, {500, 500, 28}, width, height);
  t.view_projection = view_projection(t.camera, width, height);
  t.palette = build_class_palette(default_class_table(), ClassStyles{}, 3.0f);
  t.renderer->set_edl_params(1.0f, kNearPlane, camera_far_plane(t.camera), false);
  return t;
}

}  // namespace zelphar_bench
