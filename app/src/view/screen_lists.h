#pragma once
// Lists the view's overlays and tools turn into screen positions, each a plain walk over
// borrowed data that keeps input order. Screen lists leave out what does not project;
// projected-entry lists keep every place with its flag.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "view/view_coords.h"
#include "zelphar/overlay_records.h"
#include "zelphar/tin.h"

namespace zelphar {

std::vector<ScreenPoint> project_points_to_screen(const ViewFrame& f, std::span<const Vec3d> view_points);
// Plan points at one shared height.
std::vector<ScreenPoint> project_polyline_to_screen(const ViewFrame& f, std::span<const PlanPoint> points,
                                                    double z);
std::vector<ScreenPoint> project_cloud_points_to_screen(const ViewFrame& f, std::span<const Vec3f> points);

// A density result's display grid: node (i, j) is (a0 + j da, b0 + i db, heights[j + i n]).
struct GridNodes {
  double a0 = 0, b0 = 0, da = 0, db = 0;
  size_t n = 0;  // nodes along the inner direction
  std::span<const float> heights;
};
std::vector<ProjectedEntry> collect_grid_points(const ViewFrame& f, const GridNodes& grid);

// The positions of the listed ids whose entry projects; ids past the table are skipped.
std::vector<ScreenPoint> collect_flagged_positions(std::span<const uint32_t> ids,
                                                   std::span<const ProjectedEntry> table);
std::vector<ScreenPoint> collect_some_values(std::span<const ProjectedEntry> entries);

struct Stroke {
  float width = 1;
  std::array<uint8_t, 4> rgba{255, 255, 255, 255};
};
struct ScreenSegment {
  ScreenPoint a, b;
  Stroke stroke;
};
// Edges 0, k, 2k, ... whose two ends project.
std::vector<ScreenSegment> collect_visible_edge_segments(std::span<const TinEdge> edges, size_t step,
                                                         std::span<const ProjectedEntry> table,
                                                         const Stroke& stroke);

// Projected entries of drawing points (world), after the drawings' exchange and the origin.
std::vector<ProjectedEntry> project_drawing_points(const ViewFrame& f, const ViewOrigin& o,
                                                   std::span<const Vec3d> world);
// Projected entries of points with one origin taken off.
std::vector<ProjectedEntry> project_points_relative(const ViewFrame& f, std::span<const Vec3d> points,
                                                    const Vec3d& origin);
std::vector<ProjectedEntry> project_route_path(const ViewFrame& f, const ViewOrigin& o, const FlightRoute& r);
std::vector<ProjectedEntry> project_route_waypoints(const ViewFrame& f, const ViewOrigin& o,
                                                    const FlightRoute& r);

// The chosen vertices (flag set) in view coordinates; indices past the list are skipped.
std::vector<Vec3d> cad_vertices_for_view(std::span<const std::pair<bool, uint32_t>> chosen,
                                         std::span<const Vec3d> world_vertices, const ViewOrigin& o);
// Breakline layers' polylines in layer order, then the extra ones, in view coordinates.
std::vector<Polyline3d> breakline_polylines_in_view(std::span<const CadLayer> layers,
                                                    std::span<const Polyline3d> extra, const ViewOrigin& o);

// Of the pairs (first index in the low half) whose two ends project, the one whose screen
// midpoint is nearest the cursor; the first on equal distances.
std::optional<uint64_t> nearest_candidate_pair(std::span<const uint64_t> pairs,
                                               std::span<const ProjectedEntry> table, ScreenPoint cursor);
// The projecting entry nearest the position; the earlier on equal distances.
std::optional<ScreenPoint> nearest_screen_vertex(std::span<const ProjectedEntry> entries, ScreenPoint at);

inline constexpr size_t kCircleOutlinePoints = 72;
// 72 points around a circle in plan.
std::vector<PlanPoint> circle_outline(const PlanPoint& centre, double radius);
// An ellipse of `count` screen points (the selection self-test's outlines).
std::vector<ScreenPoint> screen_ellipse(ScreenPoint centre, float rx, float ry, size_t count);

}  // namespace zelphar
