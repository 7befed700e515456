#include "zelphar/region.h"

#include <algorithm>
#include <cmath>

#include "base/parallel.h"
#include "zelphar/text_format.h"

namespace zelphar {

namespace {

bool finite2(double a, double b) {
  return std::isfinite(a) && std::isfinite(b);
}

bool rectangle_contains(const RectangleShape& r, double x, double y) {
  return std::min(r.x1, r.x2) <= x && x <= std::max(r.x1, r.x2) && std::min(r.y1, r.y2) <= y &&
         y <= std::max(r.y1, r.y2);
}

bool circle_contains(const CircleShape& c, double x, double y) {
  if (!(c.radius > 0) || !std::isfinite(c.radius)) return false;
  return std::hypot(x - c.centre_x, y - c.centre_y) <= c.radius;
}

bool on_edge(PlanPoint a, PlanPoint b, double x, double y) {
  const bool in_box = std::min(a.x, b.x) <= x && x <= std::max(a.x, b.x) && std::min(a.y, b.y) <= y &&
                      y <= std::max(a.y, b.y);
  return in_box && (x - a.x) * (b.y - a.y) - (y - a.y) * (b.x - a.x) == 0.0;
}

bool polygon_contains(const PolygonShape& p, double x, double y) {
  const auto& v = p.vertices;
  const size_t n = v.size();
  if (n < 3) return false;
  for (const PlanPoint& q : v) {
    if (!finite2(q.x, q.y)) return false;
  }
  bool inside = false;
  for (size_t i = 0; i < n; ++i) {
    const PlanPoint a = v[i == 0 ? n - 1 : i - 1];
    const PlanPoint b = v[i];
    if (on_edge(a, b, x, y)) return true;
    if ((y < a.y) != (y < b.y) && x < a.x + (y - a.y) * (b.x - a.x) / (b.y - a.y)) inside = !inside;
  }
  return inside;
}

struct Validator {
  Status operator()(const RectangleShape& r) const {
    if (!finite2(r.x1, r.y1) || !finite2(r.x2, r.y2)) return Error{"四角形の座標は有限の数にしてください"};
    return {};
  }
  Status operator()(const CircleShape& c) const {
    if (!finite2(c.centre_x, c.centre_y) || !std::isfinite(c.radius))
      return Error{"円の座標と半径は有限の数にしてください"};
    if (c.radius <= 0) return Error{"円の半径は0より大きくしてください"};
    return {};
  }
  Status operator()(const PolygonShape& p) const {
    if (p.vertices.size() < kMinPolygonVertices || p.vertices.size() > kMaxPolygonVertices)
      return Error{
          format_text("多角形の頂点数は{}〜{}個にしてください", kMinPolygonVertices, kMaxPolygonVertices)};
    for (const PlanPoint& q : p.vertices) {
      if (!finite2(q.x, q.y)) return Error{"多角形の座標は有限の数にしてください"};
    }
    return {};
  }
};

}  // namespace

ClassMask all_classes_mask() {
  ClassMask m;
  m.fill(1);
  return m;
}

bool region_contains_xy(const RegionShape& shape, double x, double y) {
  if (!finite2(x, y)) return false;
  return std::visit(
      [&](const auto& s) {
        using S = std::decay_t<decltype(s)>;
        if constexpr (std::is_same_v<S, RectangleShape>) return rectangle_contains(s, x, y);
        if constexpr (std::is_same_v<S, CircleShape>) return circle_contains(s, x, y);
        if constexpr (std::is_same_v<S, PolygonShape>) return polygon_contains(s, x, y);
      },
      shape);
}

bool region_matches_point(const Region& region, double x, double y, double z) {
  if (!finite2(x, y) || !std::isfinite(z)) return false;
  const bool inside = region_contains_xy(region.shape, x, y) && (!region.z_min || z >= *region.z_min) &&
                      (!region.z_max || z <= *region.z_max);
  return inside == region.select_inside;
}

Status validate_region(const Region& region) {
  if (Status s = std::visit(Validator{}, region.shape); !s) return s;
  if ((region.z_min && !std::isfinite(*region.z_min)) || (region.z_max && !std::isfinite(*region.z_max)))
    return Error{"高さの範囲は有限の数にしてください"};
  if (region.z_min && region.z_max && *region.z_min > *region.z_max)
    return Error{"高さの下限は上限以下にしてください"};
  return {};
}

Region shift_region(const Region& region, const Vec3d& offset) {
  Region out = region;
  if (out.z_min) *out.z_min -= offset.z;
  if (out.z_max) *out.z_max -= offset.z;
  std::visit(
      [&](auto& s) {
        using S = std::decay_t<decltype(s)>;
        if constexpr (std::is_same_v<S, RectangleShape>) {
          s.x1 -= offset.x, s.x2 -= offset.x, s.y1 -= offset.y, s.y2 -= offset.y;
        } else if constexpr (std::is_same_v<S, CircleShape>) {
          s.centre_x -= offset.x, s.centre_y -= offset.y;
        } else {
          for (PlanPoint& q : s.vertices) q.x -= offset.x, q.y -= offset.y;
        }
      },
      out.shape);
  return out;
}

Result<std::vector<uint32_t>> select_in_region(std::span<const Vec3f> positions,
                                               std::span<const uint8_t> classes, const Vec3d& offset,
                                               const Region& region, const ClassMask& mask,
                                               const ClassMask* second_mask) {
  if (positions.size() >= (uint64_t{1} << 32)) return Error{"点数がu32の添字範囲を超えています"};
  const size_t n = std::min(positions.size(), classes.size());
  return parallel_collect_indices(n, [&](size_t j) {
    const uint8_t c = classes[j];
    if (!mask[c] || (second_mask && !(*second_mask)[c])) return false;
    const Vec3d w = to_world(offset, positions[j]);
    return region_matches_point(region, w.x, w.y, w.z);
  });
}

}  // namespace zelphar
