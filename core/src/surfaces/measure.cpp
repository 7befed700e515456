/*
 * Computes lengths, slopes, areas and angles from points in double precision, keeping no state
 * between calls. Polyline totals are sums over measure_segments, which applies measure_segment to
 * each neighbouring pair. Degenerate input is reported through the result: a validity flag for
 * slopes, none for polygons, a kind for angles.
 */
#include "zelphar/measure.h"

#include <algorithm>
#include <cmath>

namespace zelphar {

namespace {

constexpr double kMinLength = 1e-9;

bool usable_length(double len) {
  return std::isfinite(len) && len >= kMinLength;
}

// Rounding can push the cosine of parallel legs slightly past 1, where acos would return NaN.
double clamped_acos_degrees(double c) {
  return std::acos(std::clamp(c, -1.0, 1.0)) * kDegreesPerRadian;
}

}  // namespace

SegmentMeasure measure_segment(const Vec3d& a, const Vec3d& b) {
  SegmentMeasure m;
  m.horizontal = std::hypot(b.x - a.x, b.y - a.y);
  m.height_diff = b.z - a.z;
  m.distance_3d = std::hypot(m.horizontal, m.height_diff);
  m.slope_degrees = std::atan2(m.height_diff, m.horizontal) * kDegreesPerRadian;
  m.slope_valid = m.horizontal >= kMinLength;
  // Divides even when horizontal is 0, giving an infinity or NaN, so slope_valid must be checked
  // first. From (0,0,0) to (3,4,5) horizontal is 5 and the slope 100 percent.
  m.slope_percent = m.height_diff / m.horizontal * 100.0;
  return m;
}

std::vector<SegmentMeasure> measure_segments(std::span<const Vec3d> points) {
  std::vector<SegmentMeasure> out;
  // Starting at 1 makes zero or one point yield an empty list.
  for (size_t i = 1; i < points.size(); ++i) out.push_back(measure_segment(points[i - 1], points[i]));
  return out;
}

PolylineMeasure measure_polyline(std::span<const Vec3d> points) {
  PolylineMeasure m;
  // Adding to -0.0 leaves any number unchanged; without segments the totals stay -0.0.
  m.total_3d = -0.0;
  m.total_horizontal = -0.0;
  for (const SegmentMeasure& s : measure_segments(points)) {
    m.segment_lengths.push_back(s.distance_3d);
    m.total_3d += s.distance_3d;
    m.total_horizontal += s.horizontal;
  }
  return m;
}

std::optional<PolygonMeasure> measure_polygon(std::span<const Vec3d> points) {
  const size_t n = points.size();
  if (n < 3) return std::nullopt;
  PolygonMeasure m;
  double twice_area = 0;
  for (size_t i = 0; i < n; ++i) {
    const Vec3d& p = points[i];
    // The modulo closes the ring, so the first point must not be repeated at the end.
    const Vec3d& q = points[(i + 1) % n];
    m.perimeter += std::hypot(std::hypot(q.x - p.x, q.y - p.y), q.z - p.z);
    twice_area += p.x * q.y - q.x * p.y;
  }
  m.plan_area = std::abs(twice_area) / 2.0;
  const Vec3d& o = points[0];
  double sx = 0, sy = 0, sz = 0;
  // Fans out triangles from the first point and adds their normals as vectors before taking the
  // length, so the reversed triangles of a concave outline cancel out.
  for (size_t i = 1; i + 1 < n; ++i) {
    const double ux = points[i].x - o.x, uy = points[i].y - o.y, uz = points[i].z - o.z;
    const double wx = points[i + 1].x - o.x, wy = points[i + 1].y - o.y, wz = points[i + 1].z - o.z;
    sx += uy * wz - uz * wy;
    sy += uz * wx - ux * wz;
    sz += ux * wy - uy * wx;
  }
  m.surface_area = std::sqrt(sx * sx + sy * sy + sz * sz) / 2.0;
  return m;
}

AngleMeasure measure_vertex_angle(const Vec3d& a, const Vec3d& v, const Vec3d& b) {
  AngleMeasure m;
  const double ax = a.x - v.x, ay = a.y - v.y, az = a.z - v.z;
  const double bx = b.x - v.x, by = b.y - v.y, bz = b.z - v.z;
  const double la = std::sqrt(ax * ax + ay * ay + az * az);
  const double lb = std::sqrt(bx * bx + by * by + bz * bz);
  // The result is filled in stages: a leg of no length leaves the default kind, and a vertical
  // leg, which has no plan direction, stops at kAngle3dOnly.
  if (!usable_length(la) || !usable_length(lb)) return m;
  const double cos3 = (ax * bx + ay * by + az * bz) / (la * lb);
  if (!std::isfinite(cos3)) return m;
  m.degrees_3d = clamped_acos_degrees(cos3);
  m.kind = kAngle3dOnly;
  const double pa = std::hypot(ax, ay), pb = std::hypot(bx, by);
  if (!usable_length(pa) || !usable_length(pb)) return m;
  const double cos2 = (ax * bx + ay * by) / (pa * pb);
  if (!std::isfinite(cos2)) return m;
  m.plan_degrees = clamped_acos_degrees(cos2);
  m.kind = kAngleBoth;
  return m;
}

}  // namespace zelphar
