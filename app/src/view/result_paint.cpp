/*
 * Draws measurements and flight routes as lines, dots and text on an ImGui draw list, from points
 * held in world coordinates. Each point is moved into the view, projected, and skipped if it does
 * not project; a segment needs both ends. The registered and in-progress painters share the same
 * two routines, one for a two-point distance and one for kinds 1 to 3, and tell them apart by
 * colour, saved flag and index. Nothing is kept between calls, and what is added later in a call
 * lies on top.
 */
#include "view/result_paint.h"

#include <cmath>

#include "state/app_state.h"
#include "view/measure_labels.h"
#include "view/screen_lists.h"
#include "zelphar/measure.h"

namespace zelphar {
namespace {

constexpr float kMeasureDot = 6;
// At or below this height difference a segment counts as level and gets no legs and no vertical
// label.
constexpr float kMinLegHeight = 0.000001f;
constexpr PaintColour kTakeoffGreen{60, 220, 90};

Vec3d origin_vector(const ViewOrigin& o) {
  return {o.x, o.y, o.z};
}

// The origin comes off in double before the narrowing: near 1234567 a float moves in steps of
// 0.125, while a small difference from the origin keeps its fine digits.
std::optional<ScreenPoint> project_world(const ViewFrame& f, const ViewOrigin& o, const Vec3d& p) {
  return project_to_screen(f, to_single_triple({p.x - o.x, p.y - o.y, p.z - o.z}));
}

ScreenPoint midpoint(ScreenPoint a, ScreenPoint b) {
  return {(a.x + b.x) / 2, (a.y + b.y) / 2};
}

ScreenPoint moved(ScreenPoint p, float dx, float dy) {
  return {p.x + dx, p.y + dy};
}

// s must hold one entry per point in the same order, since its indices are checked against points
// alone. Negative y offsets move a label up the screen.
void paint_kind_labels(ImDrawList* dl, uint8_t kind, std::span<const Vec3d> points,
                       std::span<const ProjectedEntry> s, const std::string& prefix) {
  if (kind == 1 && points.size() == 3) {
    const AngleMeasure a = measure_vertex_angle(points[0], points[1], points[2]);
    // The label hangs on the middle point, so the two outer points may be out of view.
    if (s[1].projects && a.kind != kAngleNone)
      paint_label_above(dl, moved(s[1].pos, 0, -12), angle_label(prefix, a.degrees_3d));
  } else if (kind == 2 && points.size() >= 2) {
    const PolylineMeasure m = measure_polyline(points);
    // Four points give up to three labels. A segment with a hidden end loses its label but still
    // counts in the total, which is measured in world coordinates.
    for (size_t i = 0; i + 1 < points.size(); ++i)
      if (s[i].projects && s[i + 1].projects)
        paint_label_above(dl, moved(midpoint(s[i].pos, s[i + 1].pos), 0, -6),
                          length_label(m.segment_lengths[i]));
    if (s.back().projects)
      paint_label_above(dl, moved(s.back().pos, 0, -24), total_length_label(prefix, m.total_3d));
  } else if (kind == 3 && points.size() > 2) {
    const std::optional<PolygonMeasure> m = measure_polygon(points);
    // The label goes to the mean of the corners that project: (0, 0), (90, 0) and (0, 60) give
    // (30, 20). It shifts as corners leave the view, while the area still comes from all points.
    const std::vector<ScreenPoint> shown = collect_some_values(s);
    // Leaving here on an empty list also keeps the mean below from dividing by zero.
    if (!m || shown.empty()) return;
    ScreenPoint mean{0, 0};
    for (const ScreenPoint& p : shown) mean = {mean.x + p.x, mean.y + p.y};
    const float n = static_cast<float>(shown.size());
    paint_label_above(dl, {mean.x / n, mean.y / n}, area_label(prefix, m->plan_area));
  }
}

}  // namespace

void paint_measure_segment(ImDrawList* dl, const ViewFrame& f, const ViewOrigin& o, const Vec3d& p1,
                           const Vec3d& p2, double value, PaintColour c, bool saved, size_t index) {
  const std::optional<ScreenPoint> a = project_world(f, o, p1), b = project_world(f, o, p2);
  if (!a || !b) return;
  if (std::fabs(p2.z - p1.z) > kMinLegHeight) {
    // The corner has the plan position of p2 and the height of p1. From (0, 0, 10) to (3, 4, 22)
    // it is (3, 4, 10), giving a level leg of 5, a vertical one of 12 and a segment of 13. If the
    // corner alone fails to project, the segment is still drawn.
    if (const std::optional<ScreenPoint> corner = project_world(f, o, {p2.x, p2.y, p1.z})) {
      // RGB x 0.6 with alpha 153, premultiplied: the colour itself at 60 %.
      const PaintColour leg = faded(c, 0.6f);
      paint_segment(dl, *a, *corner, leg, 1.5f);
      paint_segment(dl, *corner, *b, leg, 1.5f);
      paint_label_box(dl, moved(midpoint(*corner, *b), 8, 0), LabelAnchor::LeftCentre,
                      vertical_label(std::fabs(p2.z - p1.z)));
    }
  }
  // Drawn after the legs so that it covers them where they meet, with the dots over its ends.
  paint_segment(dl, *a, *b, c, 3);
  paint_ringed_dot(dl, *a, kMeasureDot, c);
  paint_ringed_dot(dl, *b, kMeasureDot, c);
  if (!saved) {
    paint_label_box(dl, moved(*a, 10, -10), LabelAnchor::LeftBottom, "1");
    paint_label_box(dl, moved(*b, 10, -10), LabelAnchor::LeftBottom, "2");
  }
  paint_label_above(dl, moved(midpoint(*a, *b), 0, -10), distance_label(value, saved, index));
}

void paint_measurement(ImDrawList* dl, const ViewFrame& f, const ViewOrigin& o, uint8_t kind,
                       std::span<const Vec3d> points, PaintColour c, bool saved, size_t index) {
  const std::vector<ProjectedEntry> s = project_points_relative(f, points, origin_vector(o));
  for (size_t i = 0; i + 1 < s.size(); ++i)
    if (s[i].projects && s[i + 1].projects) paint_segment(dl, s[i].pos, s[i + 1].pos, c, 3);
  // The closing side needs three points; with two it would repeat the line already drawn.
  if (kind == 3 && s.size() > 2 && s.front().projects && s.back().projects)
    paint_segment(dl, s.back().pos, s.front().pos, c, 3);
  for (const ProjectedEntry& e : s)
    if (e.projects) paint_ringed_dot(dl, e.pos, kMeasureDot, c);
  paint_kind_labels(dl, kind, points, s, measurement_prefix(kind, saved, index));
}

void paint_registered_measurements(ImDrawList* dl, const AppState& app, const ViewFrame& f) {
  const ViewOrigin o = view_origin_of(app);
  const WorkState& w = app.work;
  for (size_t i = 0; i < w.two_point_measurements.size(); ++i) {
    const TwoPointRecord& m = w.two_point_measurements[i];
    if (!m.visible) continue;
    // Hidden records still count in i + 1, so hiding one does not renumber the rest. The list
    // below starts again from 1.
    paint_measure_segment(dl, f, o, m.from, m.to, measure_segment(m.from, m.to).distance_3d, kMeasureBlue,
                          true, i + 1);
  }
  for (size_t i = 0; i < w.measurements.size(); ++i)
    if (w.measurements[i].visible)
      paint_measurement(dl, f, o, w.measurements[i].kind, w.measurements[i].points, kMeasureBlue, true,
                        i + 1);
}

void paint_measurement_in_progress(ImDrawList* dl, const AppState& app, const ViewFrame& f) {
  const ViewOrigin o = view_origin_of(app);
  const WorkState& w = app.work;
  const MeasureTab& tab = app.tabs.of<MeasureTab>();
  const PointCloud* cloud = w.cloud ? &*w.cloud : nullptr;
  const std::vector<Vec3d> picked = picked_points_world(cloud, o, tab.picks);
  if (tab.measure_kind >= 1 && tab.measure_kind <= 3) {
    // Kinds 1 to 3 show their picks only in pick mode; the two-point distance below does not look
    // at that flag.
    if (tab.measure_pick_mode) paint_measurement(dl, f, o, tab.measure_kind, picked, kOrange, false, 0);
  } else if (picked.size() >= 2 && tab.picks.size() >= 2) {
    paint_measure_segment(dl, f, o, picked[0], picked[1], measure_segment(picked[0], picked[1]).distance_3d,
                          kOrange, false, 0);
  } else if (picked.size() == 1) {
    if (const std::optional<ScreenPoint> p = project_world(f, o, picked[0]))
      paint_ringed_dot(dl, *p, 7, kOrange);
  }
}

void paint_flight_routes(ImDrawList* dl, const AppState& app, const ViewFrame& f) {
  const ViewOrigin o = view_origin_of(app);
  for (const FlightRoute& r : app.work.flight_routes) {
    if (!r.visible) continue;
    const PaintColour c = opaque(r.colour);
    // A route without a path is drawn as straight lines between its waypoints.
    const std::vector<ProjectedEntry> path =
        r.path.empty() ? project_route_waypoints(f, o, r) : project_route_path(f, o, r);
    for (size_t i = 0; i + 1 < path.size(); ++i)
      if (path[i].projects && path[i + 1].projects) paint_segment(dl, path[i].pos, path[i + 1].pos, c, 2);
    if (r.take_off_point) {
      if (const std::optional<ScreenPoint> t = project_world(f, o, *r.take_off_point)) {
        // The tip is 9 pixels above the point and the 16-pixel base 6 below it.
        const ImVec2 a(t->x, t->y - 9), b(t->x - 8, t->y + 6), d(t->x + 8, t->y + 6);
        dl->AddTriangleFilled(a, b, d, kTakeoffGreen.packed());
        dl->AddTriangle(a, b, d, kBlack.packed(), 1);
        dl->AddText(ImGui::GetFont(), 12, ImVec2(t->x + 10, t->y + 4 - 6), kTakeoffGreen.packed(), "離陸");
      }
    }
    const std::vector<ProjectedEntry> wps = project_route_waypoints(f, o, r);
    // The full list keeps hidden waypoints in place, so a number stays the waypoint's position in
    // the route.
    for (size_t i = 0; i < wps.size(); ++i) {
      if (!wps[i].projects) continue;
      paint_dot(dl, wps[i].pos, 4, c);
      paint_ring(dl, wps[i].pos, 4, kBlack, 1);
      // AddText takes the top left corner, so the 12-pixel text ends 6 pixels above the waypoint.
      dl->AddText(ImGui::GetFont(), 12, ImVec2(wps[i].pos.x + 6, wps[i].pos.y - 6 - 12), c.packed(),
                  std::to_string(i + 1).c_str());
    }
  }
}

}  // namespace zelphar
