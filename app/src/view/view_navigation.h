#pragma once
// Camera navigation of the central view: GUI-free rules over one frame's mouse input.

#include <array>
#include <cstdint>
#include <optional>

#include "state/view_state.h"

namespace zelphar {

struct AppState;

inline constexpr std::array<float, 5> kSpeedFactors = {0.4f, 0.7f, 1.0f, 1.6f, 2.5f};
inline constexpr std::array<float, 5> kZoomFactors = {1.0f, 1.6f, 2.5f, 4.0f, 6.0f};
inline constexpr float kMinInputSide = 8;  // drags, tools and clicks need a larger view
inline constexpr float kMinFitWidth = 50;
inline constexpr float kWheelUnitsPerStep = 50;
inline constexpr float kLnZoomBase = 0.13976192f;  // ln 1.15

struct ViewInput {
  float width = 0, height = 0;  // view size in points
  float min_x = 0, min_y = 0;   // its top-left corner on the screen
  double dx = 0, dy = 0;        // pointer movement this frame
  bool hovered = false, drag_started = false, dragged = false;
  bool primary = false, secondary = false, middle = false;
  bool ctrl = false, shift = false;
  std::optional<std::array<float, 2>> hover;  // pointer position
  std::optional<std::array<float, 2>> press;  // where the secondary button went down
  float scroll = 0;                           // vertical, in the wheel units above
  float zoom = 1;                             // pinch factor
};

// Every corner finite: a box the camera can be framed on.
bool finite_box(const CloudBox& b);

float speed_factor(uint32_t level);
float zoom_factor(uint32_t level);

// Per axis max(points x pixels-per-point, 16), capped at the largest texture side.
std::array<uint32_t, 2> view_render_size(float width, float height, float pixels_per_point,
                                         uint32_t max_texture);

// Fits the camera to the cloud box once the view is wide enough; the projection stays.
void fit_view_if_pending(ViewState& view, float width, float height);
// The camera on the cloud box's centre at a distance that shows all of it; its direction
// and projection stay.
void fit_view_to_box(ViewState& view);
// 全体を見る: the camera framed on the cloud box, in perspective.
void fit_view_to_cloud(ViewState& view);

// The wheel and pinch input as zoom steps; none when there is nothing to do.
std::optional<double> zoom_steps(float scroll, float zoom, uint32_t zoom_speed);

// Rotation, panning and zoom of one frame; the tool pages and the cloud are read from `app`.
// A right-drag turns about the selected point, else the point under the press, else the
// camera's target.
void navigate_view(ViewState& view, const AppState& app, const ViewInput& in);

}  // namespace zelphar
