/*
 * Builds TINs from small synthetic clouds and breaklines and checks them against counts, heights
 * and areas that can be derived by hand. The tests follow the data from points thinned to one
 * vertex per grid cell, through breaklines cut into short constraint edges, to the rebuild record
 * with its statistics and size-limited display copy. A source list parallel to the vertices ties
 * each one to its cloud point, or to kNoSourcePoint for breakline vertices, and many checks lean
 * on it. Error cases compare the exact message text.
 */
#include "zelphar/tin_build.h"

#include <gtest/gtest.h>
#include <tbb/global_control.h>

#include <algorithm>
#include <cmath>
#include <set>

#include "support/scenes.h"

namespace zelphar {
namespace {

// Expected both when the points span no area and when the edge limit removes every face: the two
// causes share one message.
constexpr const char* kNoFace = "三角形ができませんでした（最長辺を大きくしてください）";

ClassMask all_flags() {
  ClassMask m;
  m.fill(1);
  return m;
}

using test::ClassedPoints;

// Points at the centres of an n x n grid of 1 m cells, height z = f(x, y).
template <class F>
ClassedPoints grid_cloud(int n, F f) {
  // At grid 1 each point is alone in its cell, so thinning drops none: n x n points give n x n
  // vertices over a hull of side n - 1.
  ClassedPoints c;
  for (int r = 0; r < n; ++r)
    for (int col = 0; col < n; ++col) {
      const float x = col + 0.5f, y = r + 0.5f;
      c.add(x, y, f(x, y));
    }
  return c;
}

Result<Tin> build(const ClassedPoints& c, double grid, double max_edge = 0,
                  std::span<const Polyline3d> lines = {},
                  const std::optional<Region>& region = std::nullopt) {
  return tin_from_points(c.positions, c.classes, all_flags(), region, grid, max_edge, lines, no_progress());
}

// Twice the signed plan area of face k, negative when its corners run clockwise. Coordinates are
// widened to double before subtracting, so the differences and products are not rounded to float.
double cross(const Tin& t, size_t k) {
  const Vec3f& a = t.vertices[t.triangles[3 * k]];
  const Vec3f& b = t.vertices[t.triangles[3 * k + 1]];
  const Vec3f& c = t.vertices[t.triangles[3 * k + 2]];
  return (double(b.x) - a.x) * (double(c.y) - a.y) - (double(b.y) - a.y) * (double(c.x) - a.x);
}

// Index bounds are asserted first because cross() indexes the vertices unchecked. A cross of zero
// fails too, so flat faces are caught along with wrongly turned ones. A failed ASSERT leaves only
// this helper, not the calling test.
void expect_valid_clockwise(const Tin& t) {
  ASSERT_EQ(t.source.size(), t.vertices.size());
  for (uint32_t i : t.triangles) ASSERT_LT(i, t.vertices.size());
  for (size_t k = 0; k < t.face_count(); ++k) EXPECT_LT(cross(t, k), 0) << "face " << k;
}

// Relies on tin_edges being sorted and on each edge having its smaller index first, hence the min
// and max; binary_search could miss edges otherwise.
bool has_edge(const Tin& t, uint32_t a, uint32_t b) {
  const auto edges = tin_edges(t);
  return std::binary_search(edges.begin(), edges.end(), TinEdge{std::min(a, b), std::max(a, b)});
}

// Returns the first vertex within tol in x and in y, each taken alone; height is ignored.
std::optional<uint32_t> vertex_at(const Tin& t, float x, float y, float tol = 1e-4f) {
  for (uint32_t i = 0; i < t.vertices.size(); ++i)
    if (std::abs(t.vertices[i].x - x) < tol && std::abs(t.vertices[i].y - y) < tol) return i;
  return std::nullopt;
}

TEST(TinFromPoints, PlainGridTiltedPlane) {
  const ClassedPoints c = grid_cloud(10, [](float x, float) { return x; });
  auto tin = build(c, 1.0);
  ASSERT_TRUE(tin) << tin.err().text;
  expect_valid_clockwise(*tin);
  EXPECT_EQ(tin->vertices.size(), 100u);
  const TinStats s = tin_stats(*tin);
  // The outermost centres are 0.5 and 9.5, so the hull is 9 x 9 = 81; z = x tilts it by 45
  // degrees, which stretches the area by sqrt(2).
  EXPECT_NEAR(s.plan_area, 81.0, 1e-6);
  EXPECT_NEAR(s.surface_area, 81.0 * std::sqrt(2.0), 1e-4);
}

TEST(TinFromPoints, ThinningKeepsNearestAndEarlierOnTie) {
  ClassedPoints c;
  c.add(0.5f, 0.5f, 0);
  c.add(0.5f, 0.5f, 9);  // same distance: the earlier point stays
  c.add(0.2f, 0.2f, 7);  // farther from the centre
  c.add(3.5f, 0.5f, 1);
  c.add(0.5f, 3.5f, 2);
  auto tin = build(c, 1.0);
  ASSERT_TRUE(tin) << tin.err().text;
  ASSERT_EQ(tin->vertices.size(), 3u);
  // Points 0, 1 and 2 share cell (0, 0) and only 0 survives; 3 and 4 sit alone in theirs.
  EXPECT_EQ(tin->source, (std::vector<uint32_t>{0, 3, 4}));
  EXPECT_EQ(tin->face_count(), 1u);
  expect_valid_clockwise(*tin);
}

// Four points of each cell at the same distance from its centre, spread over the cloud:
// the earliest one is the vertex whether one thread looks at them or several.
TEST(TinFromPoints, ThinningTiesGoToTheEarliestPointOnAnyThreadCount) {
  const int side = 200;
  ClassedPoints c;
  std::vector<uint32_t> first(side * side, UINT32_MAX);
  // Quarters are exact in float, so the distances to the centre tie exactly, not just nearly.
  const float offsets[4][2] = {{0.25f, 0.25f}, {-0.25f, 0.25f}, {0.25f, -0.25f}, {-0.25f, -0.25f}};
  for (int round = 0; round < 4; ++round)
    for (int k = 0; k < side * side; ++k) {
      // 7919 has no common factor with 40,000, so a round visits each cell exactly once in
      // scattered order, and four rounds give 160,000 points. The products stay well below 2^31.
      const int cell = (k * 7919 + round * 104729) % (side * side);
      const auto& d = offsets[(round + k) % 4];
      // The size is read before add() grows the cloud, so it is the index of the point about to be
      // added. first runs by cell number, row by row, and the vertices must come in that order too
      // for source to equal it.
      if (first[cell] == UINT32_MAX) first[cell] = static_cast<uint32_t>(c.positions.size());
      c.add(cell % side + 0.5f + d[0], cell / side + 0.5f + d[1], 0);
    }
  for (int threads : {0, 1}) {
    // 0 leaves the TBB default in place and 1 forces serial work. The optional ends with each
    // pass, so the limit does not leak into later tests.
    std::optional<tbb::global_control> limit;
    if (threads) limit.emplace(tbb::global_control::max_allowed_parallelism, threads);
    auto tin = build(c, 1.0);
    ASSERT_TRUE(tin) << tin.err().text;
    ASSERT_EQ(tin->source.size(), first.size());
    EXPECT_EQ(tin->source, first) << "threads " << threads;
  }
}

TEST(TinFromPoints, Failures) {
  ClassedPoints line;
  for (int i = 0; i < 5; ++i) line.add(i + 0.5f, i + 0.5f, 0);
  ClassedPoints two;
  two.add(0.5f, 0.5f, 0);
  two.add(5.5f, 0.5f, 0);
  ClassedPoints mismatch = two;
  mismatch.classes.pop_back();
  // Breaklines are cut at half the grid, here 0.5 m, which gives one piece more than a million.
  const std::vector<Polyline3d> huge = {{{0, 0, 0}, {500'000.5, 0, 0}}};  // 1,000,001 pieces at grid 1
  struct Case {
    const char* what;
    Result<Tin> got;
    std::string text;
  };
  // The bad grid and the long breakline also use the two-point cloud, so their messages show that
  // these checks win over the one for too few points.
  Case cases[] = {
      {"collinear", build(line, 1.0), kNoFace},
      {"two points", build(two, 1.0), "三角網にする点が足りません（格子を小さくしてください）"},
      {"counts differ",
       tin_from_points(mismatch.positions, mismatch.classes, all_flags(), std::nullopt, 1, 0, {},
                       no_progress()),
       "点の数と分類の数が合いません"},
      {"bad grid", build(two, 0.0), "格子の大きさは、0より大きい数にしてください"},
      {"long breakline", build(two, 1.0, 0, huge), "ブレイクラインが長すぎます（格子を大きくしてください）"},
      {"edge too long", build(grid_cloud(3, [](float, float) { return 0.f; }), 1.0, 0.99), kNoFace},
  };
  for (Case& c : cases) {
    ASSERT_FALSE(c.got) << c.what;
    EXPECT_EQ(c.got.err().text, c.text) << c.what;
  }
}

TEST(TinFromPoints, FaceFilterByEdgeAndRegion) {
  const ClassedPoints c = grid_cloud(3, [](float, float) { return 0.f; });
  // Diagonals are sqrt(2) long: an equal limit keeps them.
  auto kept = build(c, 1.0, std::sqrt(2.0));
  ASSERT_TRUE(kept);
  EXPECT_EQ(kept->face_count(), 8u);
  // Each face has a diagonal of 1.4142, so a limit of 1.41 removes all 8, and the build fails
  // instead of returning an empty TIN.
  EXPECT_FALSE(build(c, 1.0, 1.41));
  // Outside selection: faces whose centroid falls in the shape go although their
  // vertices all lie outside it.
  ClassedPoints ring;
  for (size_t i = 0; i < c.positions.size(); ++i)
    if (i != 4) ring.add(c.positions[i].x, c.positions[i].y, 0);
  auto whole = build(ring, 1.0);
  ASSERT_TRUE(whole);
  // The final false selects the outside of the rectangle. No ring point has both x and y within
  // 0.9 to 2.1 once the middle point (1.5, 1.5) is left out, so all 8 vertices stay and only the
  // centroid test can cut faces.
  Region hole{std::nullopt, std::nullopt, RectangleShape{0.9, 0.9, 2.1, 2.1}, false};
  auto cut = build(ring, 1.0, 0, {}, hole);
  ASSERT_TRUE(cut);
  EXPECT_EQ(cut->vertices.size(), 8u);
  EXPECT_LT(cut->face_count(), whole->face_count());
  for (size_t k = 0; k < cut->triangles.size(); k += 3) {
    double cx = 0, cy = 0;
    for (size_t j = 0; j < 3; ++j) {
      cx += cut->vertices[cut->triangles[k + j]].x / 3.0;
      cy += cut->vertices[cut->triangles[k + j]].y / 3.0;
    }
    EXPECT_FALSE(region_contains_xy(hole.shape, cx, cy));
  }
}

TEST(TinFromPoints, BreaklineDensifiedIntoChainOfEdges) {
  ClassedPoints c;  // four corners far from the line
  c.add(0.5f, 0.5f, 0);
  c.add(9.5f, 0.5f, 0);
  c.add(9.5f, 9.5f, 0);
  c.add(0.5f, 9.5f, 0);
  const std::vector<Polyline3d> lines = {{{3, 5, 1}, {4, 5, 2}, {5, 5, 1}}};
  auto tin = build(c, 0.5, 0, lines);
  ASSERT_TRUE(tin) << tin.err().text;
  expect_valid_clockwise(*tin);
  // Step 0.25: 4 vertices per segment, plus the last point.
  std::vector<uint32_t> line_vertices;
  for (uint32_t i = 0; i < tin->vertices.size(); ++i)
    if (tin->source[i] == kNoSourcePoint) line_vertices.push_back(i);
  ASSERT_EQ(line_vertices.size(), 9u);
  // Neighbouring entries can be paired because breakline vertices keep their order along the line.
  // Each pair must survive as an edge, or a face would cut across the break.
  for (size_t k = 0; k + 1 < line_vertices.size(); ++k)
    EXPECT_TRUE(has_edge(*tin, line_vertices[k], line_vertices[k + 1])) << k;
  // Heights are interpolated along a segment: vertex 2 is halfway between 1 and 2, and vertex 4 is
  // the given middle point.
  EXPECT_FLOAT_EQ(tin->vertices[line_vertices[2]].z, 1.5f);
  EXPECT_FLOAT_EQ(tin->vertices[line_vertices[4]].z, 2.0f);
}

TEST(TinFromPoints, GridVerticesNearBreaklineRemoved) {
  struct Case {
    float y;
    bool stays;
  };
  // The breakline at y = 5 with grid 1; grid vertex at x = 2 (a breakline vertex there).
  for (const Case k : {Case{5.5f, true}, Case{5.49f, false}}) {
    ClassedPoints c;
    c.add(0.5f, 0.5f, 0);
    c.add(9.5f, 0.5f, 0);
    c.add(9.5f, 9.5f, 0);
    c.add(0.5f, 9.5f, 0);
    c.add(2.0f, k.y, 0);
    const std::vector<Polyline3d> lines = {{{0, 5, 0}, {8, 5, 0}}};
    auto tin = build(c, 1.0, 0, lines);
    ASSERT_TRUE(tin) << tin.err().text;
    // At 5.5 the point is exactly half a grid from the line and stays; at 5.49 it is closer and
    // goes. Its source index 4 tells it from the corners and the line.
    EXPECT_EQ(std::count(tin->source.begin(), tin->source.end(), 4u), k.stays ? 1 : 0) << k.y;
  }
}

// Four corner vertices from cloud points 0..3, then the given breakline vertices.
TinWorkLists corners_and(std::initializer_list<Vec3f> extra) {
  // vertices, source and plan are parallel lists and must grow together. The corners take indices
  // 0 to 3, so the extra vertices start at 4, which the edge lists in the tests count on.
  TinWorkLists l;
  uint32_t s = 0;
  for (Vec3f v : {Vec3f{-10, -10, 0}, Vec3f{10, -10, 0}, Vec3f{10, 10, 0}, Vec3f{-10, 10, 0}}) {
    l.vertices.push_back(v);
    l.source.push_back(s++);
    l.plan.push_back({v.x, v.y});
  }
  for (Vec3f v : extra) {
    l.vertices.push_back(v);
    l.source.push_back(kNoSourcePoint);
    l.plan.push_back({v.x, v.y});
  }
  return l;
}

// The bound of -1e-9 instead of 0 also rejects faces with almost no area.
void expect_clockwise(const BreaklineTriangulation& t) {
  const auto& p = t.lists.plan;
  for (size_t k = 0; k + 2 < t.triangles.size(); k += 3) {
    const PlanPoint a = p[t.triangles[k]], b = p[t.triangles[k + 1]], c = p[t.triangles[k + 2]];
    EXPECT_LT((b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x), -1e-9);
  }
}

TEST(BreaklineTriangulation, CrossingGetsMeanHeightOfBothLines) {
  // Line 1 rises from 0 to 10 along y = 0 (5 at x = 0); line 2 is level at 2 along x = 0.
  TinWorkLists in = corners_and({{-5, 0, 0}, {5, 0, 10}, {0, -5, 2}, {0, 5, 2}});
  const std::vector<ConstraintEdge> edges = {{4, 5}, {6, 7}};
  auto t = triangulate_breakline_lists(in, edges, 1.0);
  ASSERT_TRUE(t) << t.err().text;
  ASSERT_EQ(t->lists.vertices.size(), 9u);
  // The crossing is appended after the 8 given vertices. Its height is (5 + 2) / 2 = 3.5.
  const Vec3f x = t->lists.vertices[8];
  EXPECT_NEAR(x.x, 0, 1e-9);
  EXPECT_NEAR(x.y, 0, 1e-9);
  EXPECT_FLOAT_EQ(x.z, 3.5f);
  EXPECT_EQ(t->lists.source[8], kNoSourcePoint);
  expect_clockwise(*t);
}

TEST(BreaklineTriangulation, CrossingFarFromEveryBucketedEdgeGetsZero) {
  // Grid 0.1: the edge midpoints lie 40 cells from the crossing.
  TinWorkLists in = corners_and({{-1, 0, 4}, {9, 0, 4}, {0, -1, 4}, {0, 9, 4}});
  auto t = triangulate_breakline_lists(in, std::vector<ConstraintEdge>{{4, 5}, {6, 7}}, 0.1);
  ASSERT_TRUE(t);
  ASSERT_EQ(t->lists.vertices.size(), 9u);
  // The height is 0 although both lines run level at 4: a long edge is found near its midpoint,
  // here (4, 0) or (0, 4), not along its whole length.
  EXPECT_EQ(t->lists.vertices[8].z, 0.0f);
}

TEST(BreaklineTriangulation, CrossingNearVertexMergesIntoIt) {
  TinWorkLists in = corners_and({{-5, 0, 0}, {5, 0, 0}, {0, -5, 0}, {0, 5, 0}});
  // This vertex, index 8, lies 0.42 mm from the crossing at (0, 0), close enough to stand in for
  // it, so the faces must use it.
  in.vertices.push_back({0.0003f, 0.0003f, 7});
  in.source.push_back(42);
  in.plan.push_back({0.0003, 0.0003});
  auto t = triangulate_breakline_lists(in, std::vector<ConstraintEdge>{{4, 5}, {6, 7}}, 1.0);
  ASSERT_TRUE(t) << t.err().text;
  EXPECT_EQ(t->lists.vertices.size(), 9u);  // no crossing vertex of its own
  expect_clockwise(*t);
  std::set<uint32_t> used(t->triangles.begin(), t->triangles.end());
  EXPECT_TRUE(used.count(8));
  double area = 0;
  const auto& p = t->lists.plan;
  for (size_t k = 0; k < t->triangles.size(); k += 3) {
    const PlanPoint a = p[t->triangles[k]], b = p[t->triangles[k + 1]], c = p[t->triangles[k + 2]];
    // Clockwise faces have a negative cross, so subtracting half of it sums to a positive area. An
    // overlap or a gap around the merged point would move the sum away from 20 x 20.
    area -= ((b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x)) / 2;
  }
  EXPECT_NEAR(area, 400.0, 1e-6);  // the faces still cover the hull once
}

TEST(BreaklineTriangulation, MillimetreMerge) {
  struct Case {
    const char* what;
    double x1, x2;
    size_t vertices;
  };
  // The key is the coordinate in millimetres, rounded: 3000.1 and 3000.4 both give 3000, while
  // 3000.2 and 3000.8 give 3000 and 3001. Two points 0.6 mm apart can therefore stay separate.
  const Case cases[] = {{"same key", 3.0001, 3.0004, 5}, {"neighbouring keys", 3.0002, 3.0008, 6}};
  for (const Case& c : cases) {
    TinWorkLists in = corners_and({{float(c.x1), 1, 2}, {float(c.x2), 1, 4}});
    in.plan[4].x = c.x1;
    in.plan[5].x = c.x2;
    auto t = triangulate_breakline_lists(in, std::vector<ConstraintEdge>{{0, 4}, {5, 2}}, 1.0);
    ASSERT_TRUE(t) << c.what << t.err().text;
    EXPECT_EQ(t->lists.vertices.size(), c.vertices) << c.what;
    if (c.vertices == 5) {
      // Merged breakline vertices take their mean height, (2 + 4) / 2.
      EXPECT_FLOAT_EQ(t->lists.vertices[4].z, 3.0f) << c.what;
    }
  }

  // A grid vertex and a breakline vertex on one millimetre: the grid vertex's source
  // stays and the mean height is not recomputed from the lines.
  TinWorkLists in = corners_and({{2.0002f, 2, 6}, {-4, -4, 100}});
  in.vertices[4 - 0].z = 6;
  in.source[4] = 77;
  // Index 6 shares the key 2000 with vertex 4, so the edge 6-5 has to continue as 4-5. The height
  // becomes (6 + 8) / 2 = 7, and the line's climb to 100 has no say in it.
  in.vertices.push_back({2.0004f, 2, 8});
  in.source.push_back(kNoSourcePoint);
  in.plan.push_back({2.0004, 2});
  auto t = triangulate_breakline_lists(in, std::vector<ConstraintEdge>{{6, 5}}, 1.0);
  ASSERT_TRUE(t) << t.err().text;
  ASSERT_EQ(t->lists.vertices.size(), 6u);
  EXPECT_EQ(t->lists.source[4], 77u);
  EXPECT_FLOAT_EQ(t->lists.vertices[4].z, 7.0f);

  // Tiny coordinates are 0 for the key and for the triangulation.
  TinWorkLists tiny = corners_and({{5e-10f, 1, 0}, {3, 3, 0}});
  tiny.plan[4].x = 5e-10;
  auto u = triangulate_breakline_lists(tiny, std::vector<ConstraintEdge>{{4, 5}}, 1.0);
  ASSERT_TRUE(u);
  EXPECT_EQ(u->lists.plan[4].x, 0.0);
}

TEST(BreaklineTriangulation, BadInputsGiveTheTextNotACrash) {
  const std::string failed = kBreaklineTriangulationFailedText;
  // One input has NaN only in plan, the other only in a height, so both lists have to be checked.
  TinWorkLists nan_plan = corners_and({{0, 0, 0}, {1, 1, 0}});
  nan_plan.plan[4].x = std::nan("");
  TinWorkLists nan_height = corners_and({{0, 0, NAN}, {1, 1, 0}});
  for (const TinWorkLists* in : {&nan_plan, &nan_height}) {
    auto t = triangulate_breakline_lists(*in, std::vector<ConstraintEdge>{{4, 5}}, 1.0);
    ASSERT_FALSE(t);
    EXPECT_EQ(t.err().text, failed);
  }
  // A repeated point makes an edge whose ends merge; it is dropped and nothing fails.
  TinWorkLists repeated = corners_and({{1, 1, 0}, {1, 1, 0}, {3, 1, 0}});
  // Vertices 4 and 5 become one, so 4-5 joins a vertex to itself, while 5-6 lives on from the
  // merged vertex. The 7 inputs leave 6 vertices.
  auto r = triangulate_breakline_lists(repeated, std::vector<ConstraintEdge>{{4, 5}, {5, 6}}, 1.0);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->lists.vertices.size(), 6u);
}

TEST(TinFromPoints, CrossingBreaklinesThroughGroundGrid) {
  const ClassedPoints c = grid_cloud(20, [](float, float) { return 1.f; });
  const std::vector<Polyline3d> lines = {{{2.3, 2.3, 1}, {17.7, 17.7, 5}}, {{2.3, 17.7, 3}, {17.7, 2.3, 3}}};
  auto tin = build(c, 1.0, 0, lines);
  ASSERT_TRUE(tin) << tin.err().text;
  expect_valid_clockwise(*tin);
  auto x = vertex_at(*tin, 10, 10, 1e-3f);
  ASSERT_TRUE(x);
  EXPECT_NEAR(tin->vertices[*x].z, 3.0f, 1e-4);  // mean of 3 and the rising line's 3
  // The hull of the 20 x 20 centres is 19 m on a side. The full area shows that removing grid
  // vertices near the lines left no hole.
  EXPECT_NEAR(tin_stats(*tin).plan_area, 19.0 * 19.0, 1e-3);
}

// ---- rebuild record ----

TEST(TinRebuild, ParseMaxEdges) {
  struct Case {
    std::optional<std::string_view> text;
    uint64_t limit;
  };
  // Unreadable, negative or overflowing text gives the default of 1,000,000, while readable
  // numbers are held between 1,000 and 1,000,000. So 5 is raised to the minimum, but -5 gets the
  // default.
  const Case cases[] = {{std::nullopt, 1'000'000},
                        {"", 1'000'000},
                        {"abc", 1'000'000},
                        {"12x", 1'000'000},
                        {"5", 1'000},
                        {"+2500", 2'500},
                        {"1000", 1'000},
                        {"999999999999", 1'000'000},
                        {"-5", 1'000'000},
                        {"99999999999999999999999", 1'000'000}};
  for (const Case& c : cases) EXPECT_EQ(parse_max_edges(c.text), c.limit) << (c.text ? *c.text : "unset");
}

TEST(TinRebuild, ClassFlagsGroundOnly) {
  ClassTable table = default_class_table();
  ClassHistogram present{};
  present[1] = 10;
  ClassMask f = tin_class_flags(table, present, true);
  EXPECT_EQ(f[1], 1);  // no ground present: the toggle does nothing
  // The toggle looks at whether class 2 has points, not at whether it is visible: hidden but
  // present, it still switches class 1 off. Class 8 stays on although no point has it.
  present[2] = 5;
  table[2].visible = false;
  f = tin_class_flags(table, present, true);
  EXPECT_EQ(f[1], 0);
  EXPECT_EQ(f[2], 0);
  EXPECT_EQ(f[8], 1);
  EXPECT_EQ(tin_class_flags(table, present, false)[1], 1);
}

TinRebuildInput rebuild_input(const ClassedPoints& c) {
  TinRebuildInput in;
  in.positions = c.positions;
  in.classes = c.classes;
  in.class_flags = all_flags();
  in.settings.grid = 1.0;
  return in;
}

TEST(TinRebuild, DisplayCopyNeverExceedsTheLimit) {
  const ClassedPoints c = grid_cloud(80, [](float x, float y) { return 0.1f * x + 0.05f * y; });
  TinRebuildInput in = rebuild_input(c);
  auto full = rebuild_tin_data(in);
  ASSERT_TRUE(full);
  // 80 x 80 vertices over 79 x 79 squares give 12,482 faces and 18,881 edges, far above the fixed
  // limits below.
  const uint64_t edges = full->data.edges.size();
  EXPECT_FALSE(full->data.display);

  in.max_edges = edges;  // exactly at the limit: no copy
  EXPECT_FALSE(rebuild_tin_data(in)->data.display);

  // edges - 1 is the tightest case: a single edge too many must already bring a copy with a larger
  // grid.
  for (uint64_t limit : {edges - 1, uint64_t{5000}, uint64_t{1000}}) {
    in.max_edges = limit;
    auto r = rebuild_tin_data(in);
    ASSERT_TRUE(r);
    ASSERT_TRUE(r->data.display) << limit;
    EXPECT_LE(r->data.display->edges.size(), limit);
    EXPECT_GT(r->data.display->grid, 1.0) << limit;
    EXPECT_EQ(r->data.display->edges, tin_edges(r->data.display->tin));
    EXPECT_EQ(r->data.edges.size(), edges);  // the fine TIN stays whole
  }

  // With breaklines the copy must hold to the limit too.
  const std::vector<Polyline3d> lines = {{{1, 1, 0}, {79, 79, 0}}, {{1, 79, 0}, {79, 1, 0}}};
  // Each line is about 110 m long, which at the 0.5 m step of grid 1 means over 220 pieces, and
  // the edges they cause count towards the limit.
  in.breaklines = lines;
  in.max_edges = 1000;
  auto r = rebuild_tin_data(in);
  ASSERT_TRUE(r) << r.err().text;
  ASSERT_TRUE(r->data.display);
  EXPECT_LE(r->data.display->edges.size(), 1000u);
}

TEST(TinRebuild, BaseElevationZeroStaysAndDefaultFillsUnset) {
  const ClassedPoints c = grid_cloud(5, [](float x, float) { return x; });  // z 0.5 .. 4.5
  TinRebuildInput in = rebuild_input(c);
  in.origin_z = 100;
  in.settings.base_elevation = 0.0;
  auto kept = rebuild_tin_data(in);
  ASSERT_TRUE(kept);
  EXPECT_EQ(kept->base_elevation, 0.0);
  in.settings.base_elevation = std::nullopt;
  auto filled = rebuild_tin_data(in);
  ASSERT_TRUE(filled);
  // Rounding halves to even would turn 102.5 into 102, so 103 pins the rounding rule as well.
  EXPECT_EQ(filled->base_elevation, 103.0);  // 100 + 2.5, halves away from zero
  // The generation grows from one rebuild to the next, so this comparison needs kept to be built
  // before filled.
  EXPECT_GT(filled->data.generation, kept->data.generation);
  EXPECT_FALSE(filled->data.edited);
  EXPECT_EQ(filled->data.stats.triangles, filled->data.tin.face_count());
}

}  // namespace
}  // namespace zelphar
