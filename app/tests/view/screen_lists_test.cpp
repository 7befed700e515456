/*
 * Checks how lists of view points become screen points and how the nearest ones are picked, then
 * how drawing, route and cloud coordinates become view coordinates. Some functions drop points
 * that do not project; others keep them with projects set to 0, so that an index into the table
 * still names the same vertex. Code that uses such a table must test the flag before it reads the
 * position.
 */
#include "view/screen_lists.h"

#include <gtest/gtest.h>

#include "flat_frame.h"
#include "overlays/route_lists.h"
#include "view/view_coords.h"

namespace zelphar {
namespace {

using zelphar_test::flat_frame;

TEST(ScreenLists, PointsThatDoNotProjectAreLeftOutOrFlagged) {
  const ViewFrame f = flat_frame(1);  // w = 1 + z
  // The four w values are 1, 0, -4 and 1, so only the first and last points project.
  const std::vector<Vec3d> pts{{10, 20, 0}, {30, 40, -1}, {50, 60, -5}, {70, 80, 0}};
  const std::vector<ScreenPoint> screen = project_points_to_screen(f, pts);
  ASSERT_EQ(screen.size(), 2u);
  EXPECT_NEAR(screen[1].x, 70, 1e-4);
  const std::vector<ProjectedEntry> e = project_points_relative(f, pts, Vec3d{0, 0, 0});
  ASSERT_EQ(e.size(), 4u);
  EXPECT_EQ((std::vector<uint32_t>{e[0].projects, e[1].projects, e[2].projects, e[3].projects}),
            (std::vector<uint32_t>{1, 0, 0, 1}))
      << "on the eye plane and behind it keep their place";
  EXPECT_EQ(collect_some_values(e).size(), 2u);
  // Id 3 projects, id 1 is flagged as not projecting, and id 9 is past the table of four. The last
  // two are skipped, which leaves (70, 80).
  const std::vector<uint32_t> ids{3, 1, 9};
  const std::vector<ScreenPoint> flagged = collect_flagged_positions(ids, e);
  ASSERT_EQ(flagged.size(), 1u);
  EXPECT_NEAR(flagged[0].y, 80, 1e-4);
}

TEST(ScreenLists, EdgeSegmentsTakeEveryKthEdgeWithBothEndsProjecting) {
  std::vector<ProjectedEntry> table(8, ProjectedEntry{1, {1, 2}});
  table[7].projects = 0;
  std::vector<TinEdge> edges;
  for (uint32_t i = 0; i < 7; ++i) edges.push_back({i, i + 1});  // edge 6 ends at vertex 7
  const std::vector<ScreenSegment> s = collect_visible_edge_segments(edges, 3, table, Stroke{1.2f, {}});
  EXPECT_EQ(s.size(), 2u) << "edges 0 and 3; edge 6 has an end that does not project";
  EXPECT_EQ(collect_visible_edge_segments(edges, 1, table, Stroke{}).size(), 6u);
}

TEST(ScreenLists, NearestPairAndVertex) {
  const std::vector<ProjectedEntry> t{{1, {0, 0}}, {1, {10, 0}}, {1, {0, 10}}, {0, {5, 5}}, {1, {4, 0}}};
  // The first index sits in the low 32 bits and the second in the high 32.
  const auto pair = [](uint64_t a, uint64_t b) { return a | (b << 32); };
  const std::vector<uint64_t> pairs{pair(0, 3), pair(0, 1), pair(1, 0), pair(0, 2)};
  EXPECT_EQ(nearest_candidate_pair(pairs, t, {5, 1}), pair(0, 1)) << "the first of equal midpoints";
  // Entry 3 lies exactly on the cursor but does not project. Of the rest, (4, 0) is nearest, at
  // squared distance 26 against 50.
  EXPECT_EQ(nearest_screen_vertex(t, {5, 5}), (ScreenPoint{4, 0}));
  EXPECT_EQ(nearest_screen_vertex(std::vector<ProjectedEntry>{{0, {1, 1}}}, {1, 1}), std::nullopt);
}

TEST(ScreenLists, GridNodesRunInnerIndexFirst) {
  const std::vector<float> h{1, 2, 3, 4, 5, 6};
  // Six heights with three to a row make two rows. Entry 4 is 1 x 3 + 1, so it lies at 10 + 5 and
  // 20 + 7.
  const std::vector<ProjectedEntry> e = collect_grid_points(flat_frame(), {10, 20, 5, 7, 3, h});
  ASSERT_EQ(e.size(), 6u);
  EXPECT_NEAR(e[4].pos.x, 15, 1e-4) << "node (i 1, j 1)";
  EXPECT_NEAR(e[4].pos.y, 27, 1e-4);
}

TEST(ViewCoords, DrawingRouteAndCloudFrames) {
  const ViewOrigin o{90, 180, 2, true};
  // The axes are exchanged before the origin comes off: (200 - 90, 100 - 180, 5 - 2).
  EXPECT_EQ(drawing_to_view(o, {100, 200, 5}), (Vec3d{110, -80, 3}));
  FlightRoute r;
  r.heights_above_take_off = true;
  r.take_off_elevation = 35;
  r.waypoints.push_back({"", "", 100, 200, 50, std::nullopt, std::nullopt});
  const ViewOrigin z10{0, 0, 10, false};
  // Take-off elevation plus height minus the view origin: 35 + 50 - 10.
  EXPECT_EQ(route_waypoints_in_view(z10, r)[0].z, 75.0);
  r.survey_axes = true;
  EXPECT_EQ(route_waypoints_in_view(z10, r)[0].x, 200.0);

  PointCloud cloud;
  cloud.positions = {{1, 2, 3}};
  // Id 99 is out of range and 0 appears twice. The full list skips the bad id and keeps the
  // duplicate, while next_picked_point_world stops at the bad id and reports the cut.
  const std::vector<uint32_t> ids{0, 99, 0};
  EXPECT_EQ(picked_points_world(&cloud, {10, 20, 30, false}, ids).size(), 2u);
  EXPECT_TRUE(picked_points_world(nullptr, {}, ids).empty());
  const PickedWorld cut = next_picked_point_world(&cloud, {10, 20, 30, false}, ids);
  EXPECT_EQ(cut.points, (std::vector<Vec3d>{{11, 22, 33}}));
  EXPECT_TRUE(cut.cut_short);
  EXPECT_EQ(swap_xy_local(PlanPoint{100, 200}, true, PlanPoint{10, 20}), (std::array<float, 2>{190, 80}));
}

}  // namespace
}  // namespace zelphar
