/*
 * Turns an editing region into a list of plan points by letting std::visit choose the overload for
 * the shape it holds.
 */
#include "view/selection_shapes.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace zelphar {

namespace {

// Neighbouring corners share a side. Nothing is sorted, so the turning direction follows the order
// of the given coordinates.
std::vector<PlanPoint> outline(const RectangleShape& r) {
  return {{r.x1, r.y1}, {r.x2, r.y1}, {r.x2, r.y2}, {r.x1, r.y2}};
}

std::vector<PlanPoint> outline(const CircleShape& c) {
  std::vector<PlanPoint> out;
  out.reserve(kCircleOutlinePoints);
  // The start point is not repeated to close the ring.
  for (int k = 0; k < kCircleOutlinePoints; ++k) {
    const double a = k * 2.0 * std::numbers::pi / kCircleOutlinePoints;
    out.push_back({c.centre_x + c.radius * std::cos(a), c.centre_y + c.radius * std::sin(a)});
  }
  return out;
}

std::vector<PlanPoint> outline(const PolygonShape& p) {
  return p.vertices;
}

}  // namespace

std::vector<PlanPoint> region_outline(const RegionShape& shape) {
  return std::visit([](const auto& s) { return outline(s); }, shape);
}

}  // namespace zelphar
