/*
 * Converts between drawing, world, view and screen coordinates. Drawing and world positions are
 * doubles, and the origin is taken off to reach the small view values that are projected as
 * floats. Projection yields an empty result where a point has no usable screen position, and the
 * distance helpers work on the screen points it returns.
 */
#include "view/view_coords.h"

#include <algorithm>
#include <cmath>

#include "state/app_state.h"

namespace zelphar {

ViewFrame view_frame_of(const std::array<float, 4>& r, const Mat4& view_proj) {
  return {view_proj, {r[0], r[1], r[2], r[3]}};
}

ViewFrame view_frame_of(const AppState& app) {
  return view_frame_of(app.view.view_rect, app.view.view_proj);
}

std::optional<ScreenPoint> project_to_screen(const ViewFrame& f, const Vec3f& p) {
  const Mat4& m = f.view_proj;
  // The matrix is stored by columns, so a row is read at steps of four. The negated test rejects
  // points behind or too near the eye, as well as NaN, before the division.
  const float cw = m[3] * p.x + m[7] * p.y + m[11] * p.z + m[15];
  if (!(cw > kMinProjectW)) return std::nullopt;
  const float nx = (m[0] * p.x + m[4] * p.y + m[8] * p.z + m[12]) / cw;
  const float ny = (m[1] * p.x + m[5] * p.y + m[9] * p.z + m[13]) / cw;
  if (!std::isfinite(nx) || !std::isfinite(ny)) return std::nullopt;
  // Maps -1..1 onto the rectangle, with y turned over because screen y grows downwards. With a
  // left edge of 100 and a width of 800, nx = 0.5 lands at 700. Points outside the rectangle are
  // still returned.
  return ScreenPoint{f.rect.min_x + (nx * 0.5f + 0.5f) * f.rect.width(),
                     f.rect.min_y + (0.5f - ny * 0.5f) * f.rect.height()};
}

double screen_distance(ScreenPoint a, ScreenPoint b) {
  return std::hypot(static_cast<double>(a.x) - b.x, static_cast<double>(a.y) - b.y);
}

double distance_to_screen_segment(ScreenPoint a, ScreenPoint b, ScreenPoint c) {
  const double abx = static_cast<double>(b.x) - a.x, aby = static_cast<double>(b.y) - a.y;
  const double l = abx * abx + aby * aby;
  // t stays 0 for a segment of no length, which gives the distance to a. Otherwise it is clamped
  // to the ends: from (0, 0)-(10, 0) to (13, 4), t is 1.3, cut to 1, and the distance is 5.
  double t = 0;
  if (l > 0)
    t = std::clamp(((c.x - static_cast<double>(a.x)) * abx + (c.y - static_cast<double>(a.y)) * aby) / l, 0.0,
                   1.0);
  return std::hypot(a.x + abx * t - c.x, a.y + aby * t - c.y);
}

ProjectedEntry projected_entry(const ViewFrame& frame, const Vec3f& p) {
  const std::optional<ScreenPoint> s = project_to_screen(frame, p);
  return s ? ProjectedEntry{1, *s} : ProjectedEntry{};
}

ViewOrigin view_origin_of(const AppState& app) {
  return {app.view.cloud_origin[0], app.view.cloud_origin[1], app.view.display_z_offset,
          app.work.drawing_axes_swapped};
}

Vec3d drawing_to_view(const ViewOrigin& o, const Vec3d& w) {
  // The swap comes before the subtraction because the origin is in view axis order. With origin
  // (1000, 2000, 50) and swapped axes, (2010, 1005, 53) becomes (5, 10, 3).
  const double x = o.drawing_swapped ? w.y : w.x, y = o.drawing_swapped ? w.x : w.y;
  return {x - o.x, y - o.y, w.z - o.z};
}

Vec3d view_to_drawing(const ViewOrigin& o, const Vec3d& v) {
  // Undoes drawing_to_view in reverse order: the origin is added first, then the axes are swapped
  // back.
  const double x = v.x + o.x, y = v.y + o.y;
  return {o.drawing_swapped ? y : x, o.drawing_swapped ? x : y, v.z + o.z};
}

// Widening before the addition keeps the fine digits of the local position beside a large origin.
// The axes are not swapped here.
Vec3d cloud_to_world(const ViewOrigin& o, const Vec3f& p) {
  return {o.x + static_cast<double>(p.x), o.y + static_cast<double>(p.y), o.z + static_cast<double>(p.z)};
}

Vec3d origin_plus_offset(const Vec3d& a, const Vec3d& b) {
  return {a.x + b.x, a.y + b.y, a.z + b.z};
}

Vec3f local_minus_origin(const Vec3f& a, const Vec3d& b) {
  return {a.x - static_cast<float>(b.x), a.y - static_cast<float>(b.y), a.z - static_cast<float>(b.z)};
}

// Take the origin off first: near 100,000 neighbouring floats are already about 0.008 apart.
Vec3f to_single_triple(const Vec3d& v) {
  return {static_cast<float>(v.x), static_cast<float>(v.y), static_cast<float>(v.z)};
}

Vec3d to_double_triple(const Vec3f& v) {
  return {v.x, v.y, v.z};
}

std::array<float, 2> swap_xy_local(const PlanPoint& p, bool swap, const PlanPoint& origin) {
  // The origin is expected in the swapped order, and the difference is formed in double before it
  // is narrowed.
  const double x = swap ? p.y : p.x, y = swap ? p.x : p.y;
  return {static_cast<float>(x - origin.x), static_cast<float>(y - origin.y)};
}

std::array<std::array<float, 2>, 4> swap_xy_local(const std::array<PlanCorner, 4>& corners, bool swap,
                                                  const PlanPoint& origin) {
  std::array<std::array<float, 2>, 4> out{};
  for (size_t i = 0; i < 4; ++i) out[i] = swap_xy_local(PlanPoint{corners[i].x, corners[i].y}, swap, origin);
  return out;
}

// The corners keep their positions in the array, so a swap reverses the direction in which they
// run round the outline.
std::array<PlanCorner, 4> swap_corners_xy(const std::array<PlanCorner, 4>& corners, bool swap) {
  std::array<PlanCorner, 4> out = corners;
  if (swap)
    for (PlanCorner& c : out) std::swap(c.x, c.y);
  return out;
}

// Ids beyond the cloud are skipped, so the result can be shorter than `ids` and its positions need
// not match.
std::vector<Vec3d> picked_points_world(const PointCloud* cloud, const ViewOrigin& o,
                                       std::span<const uint32_t> ids) {
  std::vector<Vec3d> out;
  if (cloud == nullptr) return out;
  for (uint32_t id : ids)
    if (id < cloud->size()) out.push_back(cloud_to_world(o, cloud->positions[id]));
  return out;
}

// Unlike picked_points_world, this stops at the first id it cannot resolve and says so. With ten
// points, ids {2, 99, 5} give one point and cut_short here, but two points there.
PickedWorld next_picked_point_world(const PointCloud* cloud, const ViewOrigin& o,
                                    std::span<const uint32_t> ids) {
  PickedWorld out;
  for (uint32_t id : ids) {
    if (cloud == nullptr || id >= cloud->size()) {
      out.cut_short = true;
      break;
    }
    out.points.push_back(cloud_to_world(o, cloud->positions[id]));
  }
  return out;
}

}  // namespace zelphar
