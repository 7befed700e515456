/*
 * Turns one frame's drag, wheel and pinch input into camera changes, and frames the camera on the
 * cloud box. navigate_view works in a fixed order: a starting right-drag stores a pivot in the
 * view state, later frames of that drag orbit about it, panning follows and zooming comes last.
 * The fitting functions leave the camera untouched when the box has a non-finite corner.
 */
#include "view/view_navigation.h"

#include <algorithm>
#include <cmath>

#include "state/app_state.h"
#include "view/view_pick.h"

namespace zelphar {
namespace {

// The negated test sends NaN to 0 together with zero and negatives. Large values saturate, since
// casting a double outside the integer's range is undefined.
uint32_t to_u32(double v) {
  if (!(v > 0)) return 0;
  if (v >= 4294967295.0) return 4294967295u;
  return static_cast<uint32_t>(v);
}

}  // namespace

bool finite_box(const CloudBox& b) {
  return std::isfinite(b.min.x) && std::isfinite(b.min.y) && std::isfinite(b.min.z) &&
         std::isfinite(b.max.x) && std::isfinite(b.max.y) && std::isfinite(b.max.z);
}

float speed_factor(uint32_t level) {
  return kSpeedFactors[std::min<uint32_t>(level, 4)];
}

float zoom_factor(uint32_t level) {
  return kZoomFactors[std::min<uint32_t>(level, 4)];
}

std::array<uint32_t, 2> view_render_size(float width, float height, float ppp, uint32_t max_texture) {
  const auto side = [&](float points) {
    // The cap is applied last, so it wins over the minimum of 16. At 1.5 pixels per point, 800.5
    // points give 1200.75, cut to 1200, while 4 points give 6 and so 16.
    return std::min(to_u32(std::max(static_cast<double>(points) * ppp, 16.0)), max_texture);
  };
  return {side(width), side(height)};
}

namespace {

void fit_keeping_projection(ViewState& view, float width, float height) {
  if (!finite_box(view.cloud_box)) return;
  // Saved and put back around the fit, so the projection stays whatever the fit sets.
  const uint8_t ortho = view.camera.ortho;
  fit_camera_to_box(view.camera, view.cloud_box.min, view.cloud_box.max, width, height);
  view.camera.ortho = ortho;
}

}  // namespace

void fit_view_if_pending(ViewState& view, float width, float height) {
  // Written as a negation so that a NaN width keeps waiting too. The flag stays set until a wide
  // enough frame arrives.
  if (!view.fit_pending || !(width > kMinFitWidth)) return;
  view.fit_pending = false;
  fit_keeping_projection(view, width, height);
}

void fit_view_to_box(ViewState& view) {
  fit_keeping_projection(view, view.view_size[0], view.view_size[1]);
}

void fit_view_to_cloud(ViewState& view) {
  if (!finite_box(view.cloud_box)) return;
  fit_camera_to_box(view.camera, view.cloud_box.min, view.cloud_box.max, view.view_size[0],
                    view.view_size[1]);
  view.camera.ortho = 0;
}

// Wheel and pinch add up before the speed is applied: 50 wheel units make one step and a pinch of
// 1.15 another, so both at level 2 (factor 2.5) give 5 steps. A pinch of zero or less is left out,
// having no logarithm.
std::optional<double> zoom_steps(float scroll, float zoom, uint32_t zoom_speed) {
  float steps = 0;
  if (std::isfinite(scroll)) steps += scroll / kWheelUnitsPerStep;
  if (std::isfinite(zoom) && zoom > 0) steps += std::log(zoom) / kLnZoomBase;
  steps *= zoom_factor(zoom_speed);
  // An idle frame has scroll 0 and pinch 1, whose logarithm is 0, and so ends here.
  if (!std::isfinite(steps) || std::fabs(steps) <= 0.0001f) return std::nullopt;
  return steps;
}

void navigate_view(ViewState& view, const AppState& app, const ViewInput& in) {
  Camera& cam = view.camera;
  const std::optional<PointCloud>& cloud = app.work.cloud;
  const bool clipping = app.tabs.of<ClipTab>().clip_shape != ClipShape::None;
  const bool inputs = in.width > kMinInputSide && in.height > kMinInputSide;
  if (inputs) {
    if (!clipping && in.drag_started && in.secondary) {
      // Cleared first, so a drag that finds no point turns about the camera's target and not about
      // the previous drag's pivot.
      view.orbit_pivot.reset();
      std::optional<uint32_t> pivot;
      if (view.selected_point && cloud && *view.selected_point < cloud->size()) {
        pivot = view.selected_point;
      } else if (in.press) {
        pivot = pick_point_at_cursor(app, {(*in.press)[0], (*in.press)[1]}, view_frame_of(app),
                                     kOrbitPivotPickRadius);
      }
      if (pivot) {
        // A pivot implies a cloud: the selected point is tested against one, and the pick returns
        // nothing without one.
        const Vec3f& p = cloud->positions[*pivot];
        view.orbit_pivot = Vec3d{p.x, p.y, p.z};
      }
    }
    if (!clipping && !view.view_locked && in.dragged && in.secondary) {
      const double s = speed_factor(view.rot_speed);
      if (in.ctrl) {
        look_around(cam, s * in.dx, s * in.dy);
      } else {
        orbit_about_pivot(cam, s * in.dx, in.shift ? 0 : s * in.dy, view.orbit_pivot.value_or(cam.target));
      }
    }
    // While clipping, the right button pans because rotation is off. The left button pans only
    // when no selection shape needs it. A locked view can still be panned.
    const bool pan = in.dragged && (in.middle || (app.tabs.select_shape == SelectShape::None && in.primary) ||
                                    (clipping && in.secondary));
    if (pan) {
      const double s = speed_factor(view.pan_speed);
      pan_camera(cam, s * in.dx, s * in.dy, in.height);
    }
  }
  if (!in.hovered || !in.hover) return;
  const auto steps = zoom_steps(in.scroll, in.zoom, view.zoom_speed);
  if (!steps) return;
  // Zooming towards a TIN vertex or the hovered point comes with TINs and picking.
  if (view.hovered_point && cloud && *view.hovered_point < cloud->size()) {
    const Vec3f& p = cloud->positions[*view.hovered_point];
    zoom_camera_toward_point(cam, *steps, Vec3d{p.x, p.y, p.z});
    return;
  }
  // The pointer is in screen coordinates, so the view's corner is taken off first.
  zoom_camera_at_cursor(cam, *steps, (*in.hover)[0] - in.min_x, (*in.hover)[1] - in.min_y, in.width,
                        in.height);
}

}  // namespace zelphar
