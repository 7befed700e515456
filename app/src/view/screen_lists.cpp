/*
 * Converts borrowed points to view coordinates, projects them and returns newly built lists. One
 * template drops the points that fail to project, the other keeps an entry for each so that an
 * index still names its point. Tables of the second sort are what the lookups by id, edge and pair
 * read, through one helper that checks both range and flag. A table and a cursor compared with it
 * must belong to the same frame, or the distances mean nothing.
 */
#include "view/screen_lists.h"

#include <cmath>
#include <numbers>

#include "overlays/route_lists.h"

namespace zelphar {
namespace {

// The result cannot be matched to the input by index: if the second of three points fails, the
// third lands at index 1.
template <class Points, class Convert>
std::vector<ScreenPoint> projecting(const ViewFrame& f, const Points& points, Convert&& convert) {
  std::vector<ScreenPoint> out;
  for (const auto& p : points)
    if (std::optional<ScreenPoint> s = project_to_screen(f, convert(p))) out.push_back(*s);
  return out;
}

// Entry i belongs to point i even when it does not project. Callers that join i to i + 1 or look
// up by id depend on this.
template <class Points, class Convert>
std::vector<ProjectedEntry> entries(const ViewFrame& f, const Points& points, Convert&& convert) {
  std::vector<ProjectedEntry> out;
  out.reserve(points.size());
  for (const auto& p : points) out.push_back(projected_entry(f, convert(p)));
  return out;
}

// The range test comes first, so an id past the end never reads the table.
bool projects(std::span<const ProjectedEntry> table, uint32_t id) {
  return id < table.size() && table[id].projects == 1;
}

}  // namespace

std::vector<ScreenPoint> project_points_to_screen(const ViewFrame& f, std::span<const Vec3d> points) {
  return projecting(f, points, [](const Vec3d& p) { return to_single_triple(p); });
}

std::vector<ScreenPoint> project_polyline_to_screen(const ViewFrame& f, std::span<const PlanPoint> points,
                                                    double z) {
  return projecting(f, points, [z](const PlanPoint& p) { return to_single_triple({p.x, p.y, z}); });
}

std::vector<ScreenPoint> project_cloud_points_to_screen(const ViewFrame& f, std::span<const Vec3f> points) {
  return projecting(f, points, [](const Vec3f& p) { return p; });
}

std::vector<ProjectedEntry> collect_grid_points(const ViewFrame& f, const GridNodes& g) {
  std::vector<ProjectedEntry> out;
  // Without this a zero n would reach the division and remainder below.
  if (g.n == 0) return out;
  out.reserve(g.heights.size());
  for (size_t k = 0; k < g.heights.size(); ++k) {
    // The inner direction runs fastest: with n = 4, k = 6 gives i = 1 and j = 2, so the node is at
    // (a0 + 2 da, b0 + db).
    const size_t i = k / g.n, j = k % g.n;
    // Each position is computed from its index rather than by adding steps, so rounding does not
    // build up across the grid.
    const Vec3d node{g.a0 + static_cast<double>(j) * g.da, g.b0 + static_cast<double>(i) * g.db,
                     g.heights[k]};
    out.push_back(projected_entry(f, to_single_triple(node)));
  }
  return out;
}

std::vector<ScreenPoint> collect_flagged_positions(std::span<const uint32_t> ids,
                                                   std::span<const ProjectedEntry> table) {
  std::vector<ScreenPoint> out;
  // Order follows ids, and an id listed twice gives its position twice.
  for (uint32_t id : ids)
    if (projects(table, id)) out.push_back(table[id].pos);
  return out;
}

std::vector<ScreenPoint> collect_some_values(std::span<const ProjectedEntry> entries) {
  std::vector<ScreenPoint> out;
  for (const ProjectedEntry& e : entries)
    if (e.projects == 1) out.push_back(e.pos);
  return out;
}

std::vector<ScreenSegment> collect_visible_edge_segments(std::span<const TinEdge> edges, size_t step,
                                                         std::span<const ProjectedEntry> table,
                                                         const Stroke& stroke) {
  std::vector<ScreenSegment> out;
  // A step of 0 would never advance the loop, so it is treated as 1.
  step = std::max<size_t>(step, 1);
  // With 8 edges and a step of 3 this looks at edges 0, 3 and 6. Hidden edges are not replaced by
  // their neighbours, so the same edges are sampled as the view moves.
  for (size_t e = 0; e < edges.size(); e += step) {
    const auto [a, b] = edges[e];
    if (projects(table, a) && projects(table, b)) out.push_back({table[a].pos, table[b].pos, stroke});
  }
  return out;
}

std::vector<ProjectedEntry> project_drawing_points(const ViewFrame& f, const ViewOrigin& o,
                                                   std::span<const Vec3d> world) {
  return entries(f, world, [&](const Vec3d& p) { return to_single_triple(drawing_to_view(o, p)); });
}

std::vector<ProjectedEntry> project_points_relative(const ViewFrame& f, std::span<const Vec3d> points,
                                                    const Vec3d& origin) {
  // The subtraction is done in double, before the narrowing to single precision would lose small
  // differences between large coordinates.
  return entries(f, points, [&](const Vec3d& p) {
    return to_single_triple({p.x - origin.x, p.y - origin.y, p.z - origin.z});
  });
}

std::vector<ProjectedEntry> project_route_path(const ViewFrame& f, const ViewOrigin& o,
                                               const FlightRoute& r) {
  return entries(f, r.path, [&](const Vec3d& p) { return to_single_triple(route_to_view(o, r, p)); });
}

std::vector<ProjectedEntry> project_route_waypoints(const ViewFrame& f, const ViewOrigin& o,
                                                    const FlightRoute& r) {
  return entries(f, r.waypoints, [&](const Waypoint& w) {
    return to_single_triple(route_to_view(o, r, {w.x, w.y, w.z}));
  });
}

std::vector<Vec3d> cad_vertices_for_view(std::span<const std::pair<bool, uint32_t>> chosen,
                                         std::span<const Vec3d> world, const ViewOrigin& o) {
  std::vector<Vec3d> out;
  // Order and repeats follow the chosen list; no projection takes place here.
  for (const auto& [on, i] : chosen)
    if (on && i < world.size()) out.push_back(drawing_to_view(o, world[i]));
  return out;
}

std::vector<Polyline3d> breakline_polylines_in_view(std::span<const CadLayer> layers,
                                                    std::span<const Polyline3d> extra, const ViewOrigin& o) {
  std::vector<Polyline3d> out;
  const auto add = [&](const Polyline3d& line) {
    // This reference lasts only until the next emplace_back, which may move the list, so each call
    // takes a new one. An empty line still adds an empty polyline.
    Polyline3d& v = out.emplace_back();
    v.reserve(line.size());
    for (const Vec3d& p : line) v.push_back(drawing_to_view(o, p));
  };
  for (const CadLayer& l : layers)
    if (l.breakline)
      for (const Polyline3d& line : l.polylines) add(line);
  // The extra lines are added without any breakline test.
  for (const Polyline3d& line : extra) add(line);
  return out;
}

std::optional<uint64_t> nearest_candidate_pair(std::span<const uint64_t> pairs,
                                               std::span<const ProjectedEntry> table, ScreenPoint cursor) {
  std::optional<uint64_t> best;
  double best_d = 0;
  for (uint64_t pair : pairs) {
    // The low 32 bits are the first index: 0x0000000700000003 gives a = 3 and b = 7.
    const uint32_t a = static_cast<uint32_t>(pair), b = static_cast<uint32_t>(pair >> 32);
    if (!projects(table, a) || !projects(table, b)) continue;
    const ScreenPoint mid{(table[a].pos.x + table[b].pos.x) / 2, (table[a].pos.y + table[b].pos.y) / 2};
    const double d = screen_distance(mid, cursor);
    // The first usable pair is taken whatever its distance, so the starting 0 in best_d is never
    // compared. The strict test then keeps the earlier pair on a tie.
    if (!best || d < best_d) {
      best = pair;
      best_d = d;
    }
  }
  return best;
}

std::optional<ScreenPoint> nearest_screen_vertex(std::span<const ProjectedEntry> list, ScreenPoint at) {
  std::optional<ScreenPoint> best;
  double best_d = 0;
  for (const ProjectedEntry& e : list) {
    if (e.projects != 1) continue;
    const double d = screen_distance(e.pos, at);
    // isless is the comparison that raises no floating-point exception on NaN and is false for it,
    // so a NaN distance cannot displace a found vertex.
    if (!best || std::isless(d, best_d)) {
      best = e.pos;
      best_d = d;
    }
  }
  return best;
}

std::vector<PlanPoint> circle_outline(const PlanPoint& c, double radius) {
  std::vector<PlanPoint> out(kCircleOutlinePoints);
  for (size_t i = 0; i < out.size(); ++i) {
    // Points are 5 degrees apart, so i = 18 lies straight along +y from the centre. The first
    // point is not repeated at the end; a drawer has to close the ring.
    const double a = static_cast<double>(i) / kCircleOutlinePoints * 2 * std::numbers::pi;
    out[i] = {c.x + radius * std::cos(a), c.y + radius * std::sin(a)};
  }
  return out;
}

std::vector<ScreenPoint> screen_ellipse(ScreenPoint c, float rx, float ry, size_t count) {
  std::vector<ScreenPoint> out(count);
  // A count of 0 gives an empty list and never reaches the division. With screen y growing
  // downwards, the points run clockwise as seen.
  for (size_t i = 0; i < count; ++i) {
    const float a = 2 * std::numbers::pi_v<float> * static_cast<float>(i) / static_cast<float>(count);
    out[i] = {c.x + rx * std::cos(a), c.y + ry * std::sin(a)};
  }
  return out;
}

}  // namespace zelphar
