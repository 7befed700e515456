/*
 * Turns drawing polylines into segments in view coordinates and finds the point on them that the
 * cursor should catch. Segments are first reduced to those within reach on screen and sorted by
 * distance; the vertex, crossing and on-segment searches then run over that sorted list in turn,
 * and the first to succeed decides the hit. Distances are measured on screen, while the returned
 * point is in view coordinates. Nothing is kept between calls.
 */
#include "view/snap.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "state/app_state.h"

namespace zelphar {
namespace {

constexpr double kParallelTolerance = 1e-12;
constexpr double kParameterSlack = 1e-9;

// Points that do not project are placed out of every reach.
ScreenPoint screen_or_far(const ViewFrame& f, const Vec3d& p) {
  // FLT_MAX in both coordinates gives a finite but huge distance, so callers can compare it
  // without a separate test for a failed projection.
  return project_to_screen(f, to_single_triple(p)).value_or(ScreenPoint{FLT_MAX, FLT_MAX});
}

// The index stored with each reach refers to `segments`, so the two must be passed on together.
// The stable sort keeps collection order among equal distances, which makes the choice between
// coincident segments repeatable.
std::vector<SnapReach> reached_by_distance(std::span<const SnapSegment> segments, const ViewFrame& f,
                                           ScreenPoint cursor) {
  std::vector<SnapReach> out;
  for (size_t i = 0; i < segments.size(); ++i)
    if (std::optional<SnapReach> r = snap_segment_reach(segments[i], i, f, cursor)) out.push_back(*r);
  std::stable_sort(out.begin(), out.end(),
                   [](const SnapReach& a, const SnapReach& b) { return a.distance < b.distance; });
  return out;
}

double plan_cross(double px, double py, double qx, double qy) {
  return px * qy - py * qx;
}

struct Crossing {
  Vec3d point;
  double gap = 0, distance = 0;
};

// Where the plan lines of F and C cross within both segments, seen nearest the cursor.
std::optional<Crossing> crossing_of(const SnapSegment& F, const SnapSegment& C, const ViewFrame& f,
                                    ScreenPoint cursor) {
  const double hx = F.b.x - F.a.x, hy = F.b.y - F.a.y, ex = C.b.x - C.a.x, ey = C.b.y - C.a.y;
  const double cross = plan_cross(hx, hy, ex, ey);
  // The cross product is compared with the product of the plan lengths, so the test depends on the
  // angle and not on the size of the segments. Written as a negated `>`, it also turns away
  // segments without plan length, where both sides are zero, and NaN.
  if (!(std::fabs(cross) > std::hypot(hx, hy) * std::hypot(ex, ey) * kParallelTolerance)) return std::nullopt;
  const double wx = C.a.x - F.a.x, wy = C.a.y - F.a.y;
  // s runs along F and u along C. For F from (0, 0) to (10, 0) and C from (4, -2) to (4, 6), cross
  // is 80, s is 32 / 80 = 0.4 and u is 20 / 80 = 0.25, which both give (4, 0).
  const double s = plan_cross(wx, wy, ex, ey) / cross, u = plan_cross(wx, wy, hx, hy) / cross;
  // The slack keeps crossings that lie exactly on an end from being lost to rounding.
  const auto within = [](double v) { return v >= -kParameterSlack && v <= 1 + kParameterSlack; };
  if (!within(s) || !within(u)) return std::nullopt;
  // The lines cross in plan but may differ in height there. Heights of 2 and 6 give a point at 4
  // and a gap of 4.
  const double zf = F.a.z + (F.b.z - F.a.z) * s, zc = C.a.z + (C.b.z - C.a.z) * u, z = (zf + zc) / 2;
  const double px = F.a.x + hx * s, py = F.a.y + hy * s;
  // Seen at an angle, the crossing appears at a different place on each segment and at the mean
  // height. The nearest of the three counts, so the user can aim at whichever is visible.
  const double d1 = screen_distance(screen_or_far(f, {px, py, zf}), cursor);
  const double d2 = screen_distance(screen_or_far(f, {C.a.x + ex * u, C.a.y + ey * u, zc}), cursor);
  const double d3 = screen_distance(screen_or_far(f, {px, py, z}), cursor);
  return Crossing{{px, py, z}, std::fabs(zf - zc), std::fmin(std::fmin(d1, d2), d3)};
}

std::optional<Crossing> best_crossing(std::span<const SnapReach> sorted,
                                      std::span<const SnapSegment> segments, const ViewFrame& f,
                                      ScreenPoint cursor) {
  // Pairs grow with the square of the count, so the nearest 512 segments are taken, at most
  // 130,816 pairs. The list must already be sorted for this cut to drop the farthest ones.
  const size_t n = std::min(sorted.size(), kMaxCrossingSegments);
  std::optional<Crossing> best;
  for (size_t i = 0; i < n; ++i) {
    for (size_t j = i + 1; j < n; ++j) {
      const std::optional<Crossing> c =
          crossing_of(segments[sorted[i].index], segments[sorted[j].index], f, cursor);
      if (c && c->distance <= kSnapRadius && (!best || c->distance < best->distance)) best = c;
    }
  }
  return best;
}

// Ternary search for the point of the segment nearest the cursor on screen.
Vec3d nearest_on_segment(const SnapSegment& s, const ViewFrame& f, ScreenPoint cursor) {
  // Perspective makes equal steps along the segment unequal on screen, so the parameter is
  // searched in space instead of being taken from the screen distance. Each round keeps two thirds
  // of the range; 40 rounds leave about 1e-7 of it.
  double lo = 0, hi = 1;
  for (int round = 0; round < kSegmentSearchRounds; ++round) {
    const double m1 = lo + (hi - lo) / 3, m2 = hi - (hi - lo) / 3;
    const double d1 = screen_distance(screen_or_far(f, segment_point_at(s, m1)), cursor);
    const double d2 = screen_distance(screen_or_far(f, segment_point_at(s, m2)), cursor);
    if (d1 < d2)
      hi = m2;
    else
      lo = m1;
  }
  return segment_point_at(s, (lo + hi) / 2);
}

void append_polyline_segments(std::vector<SnapSegment>& out, std::span<const Vec3d> points,
                              const ViewOrigin* origin) {
  // A polyline of n points gives n - 1 segments, and one with fewer than two points gives none. A
  // null origin means the points need no conversion.
  for (size_t i = 1; i < points.size(); ++i) {
    if (origin)
      out.push_back({drawing_to_view(*origin, points[i - 1]), drawing_to_view(*origin, points[i])});
    else
      out.push_back({points[i - 1], points[i]});
  }
}

}  // namespace

Vec3d segment_point_at(const SnapSegment& s, double t) {
  return {s.a.x + (s.b.x - s.a.x) * t, s.a.y + (s.b.y - s.a.y) * t, s.a.z + (s.b.z - s.a.z) * t};
}

std::optional<SnapReach> snap_segment_reach(const SnapSegment& s, size_t index, const ViewFrame& f,
                                            ScreenPoint cursor) {
  const std::optional<ScreenPoint> a = project_to_screen(f, to_single_triple(s.a));
  const std::optional<ScreenPoint> b = project_to_screen(f, to_single_triple(s.b));
  if (!a || !b) return std::nullopt;
  const double d = distance_to_screen_segment(*a, *b, cursor);
  // The negated comparison also rejects a NaN distance, which would break the ordering the later
  // sort relies on.
  if (!(d <= kSnapRadius)) return std::nullopt;
  return SnapReach{d, index};
}

std::optional<Vec3d> nearest_vertex_within_snap_radius(std::span<const SnapReach> sorted,
                                                       std::span<const SnapSegment> segments,
                                                       const ViewFrame& f, ScreenPoint cursor) {
  std::optional<Vec3d> best;
  double best_d = 0;
  for (const SnapReach& r : sorted) {
    for (const Vec3d& end : {segments[r.index].a, segments[r.index].b}) {
      const std::optional<ScreenPoint> s = project_to_screen(f, to_single_triple(end));
      if (!s) continue;
      const double d = screen_distance(*s, cursor);
      // The strict comparison keeps the first of equal ends, such as the vertex shared by two
      // neighbouring segments.
      if (d <= kSnapRadius && (!best || std::isless(d, best_d))) {
        best = end;
        best_d = d;
      }
    }
  }
  return best;
}

SnapHit snap_search(std::span<const SnapSegment> segments, const ViewFrame& f, ScreenPoint cursor) {
  const std::vector<SnapReach> sorted = reached_by_distance(segments, f, cursor);
  if (std::optional<Vec3d> v = nearest_vertex_within_snap_radius(sorted, segments, f, cursor))
    return {*v, 0, SnapKind::Vertex};
  if (sorted.empty()) return {};
  if (std::optional<Crossing> c = best_crossing(sorted, segments, f, cursor))
    return {c->point, c->gap, SnapKind::Crossing};
  // The list reaches out to 10 but a point on a segment needs 8. A segment at distance 9 can
  // therefore supply a vertex or a crossing, yet gives no hit by itself.
  if (sorted.front().distance > kSegmentSnapRadius) return {};
  return {nearest_on_segment(segments[sorted.front().index], f, cursor), 0, SnapKind::OnSegment};
}

std::vector<SnapSegment> collect_snap_segments(std::span<const CadLayer> layers, const ViewOrigin& origin,
                                               std::optional<PolylineRef> dragged,
                                               std::span<const Vec3d> line_points) {
  std::vector<SnapSegment> out;
  for (size_t l = 0; l < layers.size(); ++l) {
    if (!layers[l].visible) continue;
    for (size_t p = 0; p < layers[l].polylines.size(); ++p) {
      // An empty `dragged` equals no reference, so nothing is left out then.
      if (dragged == PolylineRef{l, p}) continue;
      append_polyline_segments(out, layers[l].polylines[p], &origin);
    }
  }
  append_polyline_segments(out, line_points, nullptr);
  return out;
}

SnapHit snap_cursor(const AppState& app, std::optional<PolylineRef> dragged, ScreenPoint cursor,
                    const ViewFrame& frame) {
  const std::vector<SnapSegment> segments = collect_snap_segments(
      app.work.drawing_layers, view_origin_of(app), dragged, app.overlays.drawing.drawn_line);
  return snap_search(segments, frame, cursor);
}

}  // namespace zelphar
