/*
 * Switches the view's tools and turns finished strokes and picks into selections, measurements and
 * range shapes. Starting a tool switches off its rival, range against selection and measuring
 * against line drawing, so that two do not take the same clicks. The finishing functions check
 * that there are enough usable points, store the result and then clear the picks or end the tool;
 * when they return false, the picks stay as they were.
 */
#include "commands/view_commands.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "commands/cloud_install.h"
#include "state/app_state.h"
#include "view/view_pick.h"

namespace zelphar {
namespace {

constexpr size_t kAnglePicks = 3;

// The range tools and the selection tools take the primary button in turn.
void end_range_tool(ClipTab& clip) {
  clip.clip_shape = ClipShape::None;
  clip.range_points.clear();
}

// The band of width w centred on the segment a-b, as four corners in order.
PolygonShape section_band(const PlanPoint& a, const PlanPoint& b, double width) {
  const double dx = b.x - a.x, dy = b.y - a.y;
  const double len = std::hypot(dx, dy);
  // The unit normal scaled to half the width. From (0, 0) to (10, 0) with width 2 it is (0, 1),
  // and the corners are (0, 1), (10, 1), (10, -1) and (0, -1). The division needs a nonzero
  // length, which set_section_line ensures.
  const double nx = -dy / len * width / 2, ny = dx / len * width / 2;
  return PolygonShape{
      {{a.x + nx, a.y + ny}, {b.x + nx, b.y + ny}, {b.x - nx, b.y - ny}, {a.x - nx, a.y - ny}}};
}

void look_across(Camera& cam, const PlanPoint& a, const PlanPoint& b, double height) {
  double yaw = std::atan2(b.y - a.y, b.x - a.x) * 180.0 / std::numbers::pi;
  // atan2 gives -180 to 180 degrees; negative angles are shifted up, so a segment pointing along
  // -y turns from -90 to 270.
  if (yaw < 0) yaw += 360;
  cam.yaw = yaw;
  cam.pitch = 0;
  cam.target = {(a.x + b.x) / 2, (a.y + b.y) / 2, height};
  cam.ortho = 1;
}

}  // namespace

void choose_select_shape(AppState& app, const ChooseSelectShape& c) {
  app.tabs.select_shape = c.shape;
  app.view.tools.select_adds = c.adds;
  app.view.tools.select_stroke.clear();
  // Choosing None just ends the selection tool and leaves a range tool running.
  if (c.shape != SelectShape::None) end_range_tool(app.tabs.of<ClipTab>());
}

void choose_clip_shape(AppState& app, ClipShape shape) {
  ClipTab& clip = app.tabs.of<ClipTab>();
  clip.clip_shape = shape;
  // Drops the points of an unfinished range, even when the same shape is chosen again; a finished
  // range_shape stays.
  clip.range_points.clear();
  if (shape != ClipShape::None) {
    app.tabs.select_shape = SelectShape::None;
    app.view.tools.select_stroke.clear();
  }
}

void start_measuring(AppState& app, uint8_t kind) {
  MeasureTab& m = app.tabs.of<MeasureTab>();
  m.measure_pick_mode = true;
  m.measure_kind = kind;
  m.picks.clear();
  // The counterpart is in set_line_drawing, which ends the pick mode when drawing starts.
  app.view.tools.line_draw_mode = false;
}

void stop_measuring(AppState& app) {
  MeasureTab& m = app.tabs.of<MeasureTab>();
  m.measure_pick_mode = false;
  m.picks.clear();
}

void set_line_drawing(AppState& app, bool on) {
  ViewTools& t = app.view.tools;
  t.line_draw_mode = on;
  app.overlays.drawing.drawn_line.clear();
  if (on) app.tabs.of<MeasureTab>().measure_pick_mode = false;
  // Snap results from before the switch are dropped, so the next line does not start from an old
  // hit.
  t.snap_cache.reset();
  t.snap_hit = SnapHit{};
}

std::string selection_message(const std::string& shape, size_t changed, bool adds, size_t shown,
                              size_t total) {
  std::string text =
      shape + "の " + std::to_string(changed) + (adds ? " 点を選びました" : " 点の選びを外しました");
  if (shown < total)
    text +=
        "（表示している " + std::to_string(shown) + " 点が対象。全 " + std::to_string(total) + " 点のうち）";
  return text;
}

void select_in_shape(AppState& app, const SelectInShape& c, const ViewUploads& view) {
  const size_t needed = c.shape == SelectShape::Rectangle || c.shape == SelectShape::Circle ? 2 : 3;
  if (c.shape == SelectShape::None || c.stroke.size() < needed || !app.work.cloud) return;
  const Result<std::vector<uint32_t>> inside =
      points_in_drawn_shape(app, static_cast<uint8_t>(c.shape), c.stroke, c.frame);
  // A failure returns before the masks are touched, so the selection and its one-step undo copy
  // both stay.
  if (!inside) {
    app.messages.operation_message = inside.err().text;
    return;
  }
  const size_t total = app.work.cloud->size();
  app.work.flag_undo_mask = app.work.selection_mask;  // for 直前に戻す
  apply_selection(app.work.selection_mask, total, *inside, c.adds);
  app.messages.operation_message =
      selection_message(kDrawnShapeName, inside->size(), c.adds, shown_candidates(app).size(), total);
  refresh_point_display(app, view);
}

bool finish_measurement(AppState& app) {
  MeasureTab& m = app.tabs.of<MeasureTab>();
  // Null without a cloud; the picks are then converted with the view origin alone to go by.
  const PointCloud* cloud = app.work.cloud ? &*app.work.cloud : nullptr;
  const PickedWorld picked = next_picked_point_world(cloud, view_origin_of(app), m.picks);
  const std::vector<Vec3d>& p = picked.points;
  bool done = false;
  // A distance goes into its own list of pairs, while the other kinds share one list and store
  // their kind with the points.
  if (m.measure_kind == 0 && p.size() >= 2) {
    app.work.two_point_measurements.push_back({p[0], p[1]});
    done = true;
  } else if (m.measure_kind == 1 && p.size() == kAnglePicks) {
    app.work.measurements.push_back({1, p});
    done = true;
  } else if ((m.measure_kind == 2 && p.size() >= 2) || (m.measure_kind == 3 && p.size() >= 3)) {
    app.work.measurements.push_back({m.measure_kind, p});
    done = true;
  }
  // An incomplete measurement keeps its picks, so further clicks add to them.
  if (done) m.picks.clear();
  return done;
}

bool close_range_polygon(AppState& app) {
  ClipTab& clip = app.tabs.of<ClipTab>();
  if (clip.range_points.size() < 3) return false;
  clip.range_shape = PolygonShape{std::move(clip.range_points)};
  // Runs after the move because it also clears range_points, which gives the moved-from vector a
  // definite empty state.
  end_range_tool(clip);
  return true;
}

bool set_section_line(AppState& app, const PlanPoint& a, const PlanPoint& b) {
  ClipTab& clip = app.tabs.of<ClipTab>();
  // Written as a negated comparison so that a NaN length, for which every comparison is false, is
  // rejected as well.
  if (!(std::hypot(b.x - a.x, b.y - a.y) > kMinSectionLength) || !std::isfinite(clip.section_width))
    return false;
  // A width of zero or less still gives a band, 0.01 wide.
  clip.range_shape = section_band(a, b, std::max(clip.section_width, kMinSectionWidth));
  clip.range_keep_inside = true;
  end_range_tool(clip);
  if (!app.view.view_locked) look_across(app.view.camera, a, b, clip.plane_height);
  return true;
}

}  // namespace zelphar
