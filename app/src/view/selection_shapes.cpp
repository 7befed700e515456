#include "view/selection_shapes.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace zelphar {

namespace {

constexpr uint8_t kRectangleKind = 1;
constexpr uint8_t kCircleKind = 2;

std::vector<PlanPoint> outline(const RectangleShape& r) {
  return {{r.x1, r.y1}, {r.x2, r.y1}, {r.x2, r.y2}, {r.x1, r.y2}};
}

std::vector<PlanPoint> outline(const CircleShape& c) {
  std::vector<PlanPoint> out;
  out.reserve(kCircleOutlinePoints);
  for (int k = 0; k < kCircleOutlinePoints; ++k) {
    const double a = k * 2.0 * std::numbers::pi / kCircleOutlinePoints;
    out.push_back({c.centre_x + c.radius * std::cos(a), c.centre_y + c.radius * std::sin(a)});
  }
  return out;
}

std::vector<PlanPoint> outline(const PolygonShape& p) {
  return p.vertices;
}

bool in_polygon(std::span<const ScreenPoint> p, float x, float y) {
  bool inside = false;
  for (size_t i = 0, j = p.size() - 1; i < p.size(); j = i++) {
    if ((p[i].y > y) != (p[j].y > y) && x < (p[j].x - p[i].x) * (y - p[i].y) / (p[j].y - p[i].y) + p[i].x) {
      inside = !inside;
    }
  }
  return inside;
}

}  // namespace

std::vector<PlanPoint> region_outline(const RegionShape& shape) {
  return std::visit([](const auto& s) { return outline(s); }, shape);
}

bool point_in_screen_shape(uint8_t kind, std::span<const ScreenPoint> p, float x, float y) {
  if (kind == kRectangleKind || kind == kCircleKind) {
    if (p.size() < 2) return false;
    if (kind == kRectangleKind) {
      return x >= std::min(p[0].x, p[1].x) && x <= std::max(p[0].x, p[1].x) &&
             y >= std::min(p[0].y, p[1].y) && y <= std::max(p[0].y, p[1].y);
    }
    const float rx = p[1].x - p[0].x, ry = p[1].y - p[0].y, dx = x - p[0].x, dy = y - p[0].y;
    return dx * dx + dy * dy <= rx * rx + ry * ry;
  }
  return !p.empty() && in_polygon(p, x, y);
}

}  // namespace zelphar
