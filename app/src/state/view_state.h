#pragma once
// The view: camera, colouring, the drawn subset and its limits, and the screen layout of
// the frame. Widgets may change it in place.

#include <array>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "state/codes.h"
#include "state/view_tools.h"
#include "view/clip_refresh.h"
#include "zelphar/camera.h"

namespace zelphar {

inline constexpr uint64_t kDisplayPointLimit = 4'000'000;
inline constexpr uint64_t kCpuDisplayPointLimit = 1'000'000;

struct CloudBox {
  Vec3d min{-60, -60, -4};
  Vec3d max{60, 60, 15};
};

// The free area for the central view after the panels took theirs.
struct ViewArea {
  float x = 0, y = 0, w = 0, h = 0;
};

struct SubsetGuess;

// The right column's memory between frames: when コピー last copied (frame-clock seconds)
// and the physical-memory query's cached answer (total, available bytes).
struct InfoPanelMemory {
  std::optional<double> copied_at;
  std::optional<double> memory_probed_at;
  std::optional<std::array<uint64_t, 2>> memory;
};

struct ViewState {
  bool dark_theme = false;
  bool class_settings_open = false, change_class_open = false;  // the tool windows 分類設定, 分類を変える
  bool show_axis_arrows = true, show_view_buttons = true, right_column_visible = true;
  std::optional<std::string> font_warning;
  ColourMode colour_mode = ColourMode::Rgb;
  float edl_strength = 0;
  uint32_t point_size_level = 1;
  std::string gpu_adapter;  // the OpenGL renderer string, for the information section
  uint64_t display_point_limit = kDisplayPointLimit;
  uint64_t display_point_limit_default = kDisplayPointLimit;
  std::optional<uint64_t> saved_display_limit;  // while the clipping and filter pages lift it
  std::vector<uint32_t> display_subset;         // the drawn points
  std::array<uint64_t, 2> display_subset_of{};  // the cloud size and the limit it was sampled for
  std::shared_ptr<SubsetGuess> subset_guess;    // chosen beside the running load
  ClipSubsetState clip_subset;                  // the range's own points, once it has settled
  float fps_estimate = 60;

  ViewArea area;
  std::array<float, 2> view_size{900, 700};
  std::array<float, 4> view_rect{
      std::numeric_limits<float>::infinity(), std::numeric_limits<float>::infinity(),
      -std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity()};
  Mat4 view_proj{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

  Camera camera;
  CloudBox cloud_box;
  std::array<double, 2> cloud_origin{0, 0};
  double display_z_offset = 0;
  uint32_t zoom_speed = 2, rot_speed = 2, pan_speed = 2;
  std::optional<Camera> saved_view;
  bool fit_pending = false;
  bool view_locked = false;
  std::optional<Vec3d> orbit_pivot;
  std::optional<uint32_t> selected_point, hovered_point;
  bool source_without_axes = false;
  bool x_is_east = false;
  ViewTools tools;
  std::optional<std::vector<uint64_t>> surface_generations;  // of the TINs on the GPU
  InfoPanelMemory info_panel;
};

}  // namespace zelphar
