#pragma once
// The three frames of the view's geometry and the moves between them: world coordinates
// (files), view coordinates (world minus the cloud origin, the cloud's axis order) and
// screen points inside the view rectangle, y downwards.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "zelphar/camera.h"
#include "zelphar/overlay_records.h"
#include "zelphar/point_cloud.h"
#include "zelphar/region.h"

namespace zelphar {

struct AppState;

struct ScreenPoint {
  float x = 0, y = 0;
  friend bool operator==(const ScreenPoint&, const ScreenPoint&) = default;
};

struct ViewRect {
  float min_x = 0, min_y = 0, max_x = 0, max_y = 0;
  float width() const { return max_x - min_x; }
  float height() const { return max_y - min_y; }
};

// The view-projection and rectangle of one frame: all a screen position needs.
struct ViewFrame {
  Mat4 view_proj{};
  ViewRect rect;
};

// A point projects when w exceeds this and both normalised coordinates are finite.
inline constexpr float kMinProjectW = 0.000001f;

ViewFrame view_frame_of(const std::array<float, 4>& view_rect, const Mat4& view_proj);
// The frame the App stored for this frame (`view_rect`, `view_proj`).
ViewFrame view_frame_of(const AppState& app);

std::optional<ScreenPoint> project_to_screen(const ViewFrame& frame, const Vec3f& p);
double screen_distance(ScreenPoint a, ScreenPoint b);
// From c to the segment a-b (the nearest point clamped to the segment; a when a = b).
double distance_to_screen_segment(ScreenPoint a, ScreenPoint b, ScreenPoint c);

// A projected entry keeps its place in a list whether or not the point projects.
struct ProjectedEntry {
  uint32_t projects = 0;  // 1 = projects; the position is meaningless otherwise
  ScreenPoint pos;
};
ProjectedEntry projected_entry(const ViewFrame& frame, const Vec3f& p);

// Where the view origin lies in the world, and whether drawings hold X and Y exchanged.
struct ViewOrigin {
  double x = 0, y = 0, z = 0;  // cloud_origin and display_z_offset
  bool drawing_swapped = false;
};
ViewOrigin view_origin_of(const AppState& app);

// Drawing (world) to view: X and Y exchanged when the drawings say so, then the origin off.
Vec3d drawing_to_view(const ViewOrigin& o, const Vec3d& world);
// And back: the origin added, then the exchange undone.
Vec3d view_to_drawing(const ViewOrigin& o, const Vec3d& view);
// Cloud position to world: the origin added, no exchange.
Vec3d cloud_to_world(const ViewOrigin& o, const Vec3f& local);

Vec3d origin_plus_offset(const Vec3d& origin, const Vec3d& offset);
// Per axis in 32-bit: the point minus the origin rounded to 32-bit.
Vec3f local_minus_origin(const Vec3f& point, const Vec3d& origin);
Vec3f to_single_triple(const Vec3d& v);
Vec3d to_double_triple(const Vec3f& v);

// A plan pair exchanged when `swap`, then the plan origin taken off, rounded to 32-bit.
std::array<float, 2> swap_xy_local(const PlanPoint& p, bool swap, const PlanPoint& origin);
std::array<std::array<float, 2>, 4> swap_xy_local(const std::array<PlanCorner, 4>& corners, bool swap,
                                                  const PlanPoint& origin);
// Only the exchange, per corner.
std::array<PlanCorner, 4> swap_corners_xy(const std::array<PlanCorner, 4>& corners, bool swap);

// The pair in its order when `in_order`, else exchanged.
template <class T>
std::pair<T, T> ordered_pair(const std::pair<T, T>& p, bool in_order) {
  return in_order ? p : std::pair<T, T>{p.second, p.first};
}

// World positions of cloud points; ids outside the cloud are skipped, no cloud gives none.
std::vector<Vec3d> picked_points_world(const PointCloud* cloud, const ViewOrigin& o,
                                       std::span<const uint32_t> ids);

struct PickedWorld {
  std::vector<Vec3d> points;
  bool cut_short = false;  // no cloud, or an id outside it ended the list there
};
// The picked points in turn, ending at the first one that is not in the cloud.
PickedWorld next_picked_point_world(const PointCloud* cloud, const ViewOrigin& o,
                                    std::span<const uint32_t> ids);

}  // namespace zelphar
