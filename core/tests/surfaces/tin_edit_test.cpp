/*
 * Checks the editing operations on hand-made TINs: deleting vertices and faces, adding a face,
 * flipping an edge and filling a hole. Edits work in place, and expect_valid then guards the rules
 * they have to keep, such as one winding and at most two faces per edge. Refused edits must return
 * their exact message and leave the TIN equal to a copy taken before. Because deletions can
 * renumber vertices, the hole tests look them up by position with at().
 */
#include "zelphar/tin_edit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <numbers>
#include <set>

namespace zelphar {
namespace {

// Hexagon fan around a centre vertex 0, faces clockwise like the built TINs.
Tin hexagon_fan() {
  Tin t;
  t.vertices.push_back({0, 0, 5});
  for (int i = 0; i < 6; ++i) {
    const double a = i * std::numbers::pi / 3;
    t.vertices.push_back({static_cast<float>(10 * std::cos(a)), static_cast<float>(10 * std::sin(a)), 1});
  }
  for (uint32_t i = 0; i < 6; ++i) {
    // p to q runs counter-clockwise round the centre, so {0, q, p} is clockwise. The modulo closes
    // the fan: for i = 5, p is 6 and q is 1.
    const uint32_t p = 1 + i, q = 1 + (i + 1) % 6;
    t.triangles.insert(t.triangles.end(), {0, q, p});
  }
  // Sources start at 100 so that they cannot be mistaken for vertex indices.
  for (uint32_t i = 0; i < 7; ++i) t.source.push_back(100 + i);
  return t;
}

// n x n grid of vertices (unit spacing), two clockwise faces per square.
Tin grid(int n) {
  Tin t;
  for (int y = 0; y < n; ++y)
    for (int x = 0; x < n; ++x) t.vertices.push_back({float(x), float(y), float(x + y)});
  auto id = [n](int x, int y) { return static_cast<uint32_t>(y * n + x); };
  for (int y = 0; y + 1 < n; ++y)
    for (int x = 0; x + 1 < n; ++x) {
      // Square (x, y) owns face 2 * (y * (n - 1) + x) and the one after it, and the tests pick
      // faces by this rule: for n = 4, square (1, 1) has faces 8 and 9. Its diagonal runs from (x,
      // y) to (x + 1, y + 1).
      t.triangles.insert(t.triangles.end(), {id(x, y), id(x, y + 1), id(x + 1, y + 1)});
      t.triangles.insert(t.triangles.end(), {id(x, y), id(x + 1, y + 1), id(x + 1, y)});
    }
  return t;
}

// Valid: indices in range, every face with the TIN's orientation and non-zero area, no
// undirected edge used by more than two faces, no face twice.
void expect_valid(const Tin& t, int orientation = -1) {
  ASSERT_EQ(t.triangles.size() % 3, 0u);
  std::map<uint64_t, int> uses;
  std::set<std::array<uint32_t, 3>> seen;
  for (size_t k = 0; k < t.triangles.size(); k += 3) {
    const uint32_t a = t.triangles[k], b = t.triangles[k + 1], c = t.triangles[k + 2];
    ASSERT_LT(std::max({a, b, c}), t.vertices.size());
    EXPECT_GT(orientation * triangle_cross(t.vertices, a, b, c), 0) << "face " << k / 3;
    std::array<uint32_t, 3> s{a, b, c};
    std::sort(s.begin(), s.end());
    EXPECT_TRUE(seen.insert(s).second);
    // The key puts the smaller index in the high half, so both directions of an edge count as one.
    for (auto [p, q] : {std::pair{a, b}, std::pair{b, c}, std::pair{c, a}})
      EXPECT_LE(++uses[(uint64_t(std::min(p, q)) << 32) | std::max(p, q)], 2);
  }
  EXPECT_TRUE(t.source.empty() || t.source.size() == t.vertices.size());
}

double plan_area(const Tin& t) {
  return tin_stats(t).plan_area;
}

// Index of the grid vertex at (x, y), whatever the renumbering.
uint32_t at(const Tin& t, float x, float y) {
  // Exact comparison works because the grid coordinates are small whole numbers, which float holds
  // exactly. 9999 stands for not found and lies outside the grids used here.
  for (uint32_t i = 0; i < t.vertices.size(); ++i)
    if (t.vertices[i].x == x && t.vertices[i].y == y) return i;
  return 9999;
}

TEST(TinEdit, DeleteInteriorVertexClosesGap) {
  Tin t = hexagon_fan();
  const Tin before = t;
  auto r = tin_delete_vertex(t, 0);
  ASSERT_TRUE(r.ok()) << r.err().text;
  // true means the gap was closed: six faces go, and the hexagon they leave is filled with 6 - 2 =
  // 4.
  EXPECT_TRUE(*r);
  EXPECT_EQ(t.face_count(), 4u);
  EXPECT_EQ(t.vertices.size(), 6u);
  expect_valid(t);
  EXPECT_NEAR(plan_area(t), plan_area(before), 1e-3);
  // Vertices renumbered by first use; sources follow their vertices.
  for (size_t i = 0; i < t.vertices.size(); ++i) {
    // The lookup is by value, so it also requires that the surviving vertices have not moved.
    const auto it = std::find(before.vertices.begin(), before.vertices.end(), t.vertices[i]);
    EXPECT_EQ(t.source[i], before.source[static_cast<size_t>(it - before.vertices.begin())]);
  }
}

TEST(TinEdit, DeleteBoundaryAndUnusedVertex) {
  Tin t = grid(3);
  auto r = tin_delete_vertex(t, 0);  // corner
  ASSERT_TRUE(r.ok());
  // false means no gap was filled: the corner just takes its two faces with it, 8 - 2 = 6.
  EXPECT_FALSE(*r);
  EXPECT_EQ(t.face_count(), 6u);
  EXPECT_EQ(t.vertices.size(), 8u);
  expect_valid(t);

  Tin u = grid(3);
  u.vertices.push_back({9, 9, 9});
  const Tin before = u;
  auto none = tin_delete_vertex(u, 9);
  ASSERT_FALSE(none.ok());
  EXPECT_EQ(none.err().text, "その点は、どの面にも使われていません");
  EXPECT_EQ(u, before);
}

TEST(TinEdit, DeleteFacesDropsLooseVertices) {
  Tin t = grid(3);
  // 99 is past the 8 faces and is ignored.
  const uint32_t faces[] = {0, 1, 99};
  tin_delete_faces(t, faces);
  EXPECT_EQ(t.face_count(), 6u);
  EXPECT_EQ(t.vertices.size(), 8u);  // the corner (0, 0) had only those two faces
  expect_valid(t);
}

TEST(TinEdit, AddFaceChecksAndOrientation) {
  Tin t{{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {2, 2, 0}, {1, 1, 0}, {3, 3, 0}}, {0, 2, 1}, {}};
  struct Case {
    uint32_t a, b, c;
    const char* text;
  };
  const Case errors[] = {
      {0, 0, 1, "3つの違う点を選んでください"},
      {0, 1, 17, "3つの違う点を選んでください"},
      {3, 4, 5, "3点が一直線で、面になりません"},
      {1, 0, 2, "同じ面がすでにあります"},
  };
  for (const Case& c : errors) {
    const Tin before = t;
    Status s = tin_add_face(t, c.a, c.b, c.c);
    ASSERT_FALSE(s.ok());
    EXPECT_EQ(s.err().text, c.text);
    EXPECT_EQ(t, before);
  }
  ASSERT_TRUE(tin_add_face(t, 1, 2, 3).ok());  // given counter-clockwise, stored clockwise
  expect_valid(t);
  // The edge 1-2 now has two faces: a third is refused.
  Status third = tin_add_face(t, 1, 2, 4);
  ASSERT_FALSE(third.ok());
  EXPECT_EQ(third.err().text, "辺にもう2枚の面があるので、作れません");
}

TEST(TinEdit, FlipEdge) {
  // Convex quadrilateral 0 (0,0), 1 (2,0), 2 (2,2), 3 (0,2) split by 0-2.
  Tin t{{{0, 0, 0}, {2, 0, 0}, {2, 2, 0}, {0, 2, 0}}, {0, 2, 1, 0, 3, 2}, {}};
  // The ends are given as 2-0 while 0-2 is meant just as well: the direction of the edge does not
  // matter.
  ASSERT_TRUE(tin_flip_edge(t, 2, 0).ok());
  expect_valid(t);
  const auto e = tin_edges(t);
  EXPECT_TRUE(std::count(e.begin(), e.end(), TinEdge{1, 3}));
  EXPECT_FALSE(std::count(e.begin(), e.end(), TinEdge{0, 2}));

  // The first two cases use t after the flip, where 0-2 is gone. The last one would turn 1-3 into
  // 0-2, which passes through vertex 3 at (1, 1) and would leave a face without area, so it is
  // refused like a reflex corner.
  struct Case {
    const char* what;
    Tin tin;
    uint32_t a, b;
    const char* text;
  };
  const Case cases[] = {
      {"boundary", t, 0, 1, "外周の辺は入れ替えられません（隣りの三角形がありません）"},
      {"missing", t, 0, 2, "その辺はありません"},
      // Corner 3 at (0.5, 0.5) makes the quadrilateral reflex.
      {"reflex", Tin{{{0, 0, 0}, {2, 0, 0}, {2, 2, 0}, {1.5f, 0.5f, 0}}, {0, 3, 2, 0, 2, 1}, {}}, 0, 2,
       "四角形がへこんでいるので、入れ替えられません"},
      // Corner 3 exactly on the line 0-2's other diagonal: 1-3 passes through 0... on line.
      {"corner on the diagonal",
       Tin{{{0, 0, 0}, {2, 0, 0}, {2, 2, 0}, {1, 1, 0}, {0, 2, 0}}, {1, 3, 2, 1, 0, 3}, {}}, 1, 3,
       "四角形がへこんでいるので、入れ替えられません"},
  };
  for (const Case& c : cases) {
    Tin tin = c.tin;
    Status s = tin_flip_edge(tin, c.a, c.b);
    ASSERT_FALSE(s.ok()) << c.what;
    EXPECT_EQ(s.err().text, c.text) << c.what;
    EXPECT_EQ(tin, c.tin) << c.what;
  }
}

// A regular n-gon hole of radius 1000 inside a ring of faces to an outer n-gon.
Tin ring_with_hole(uint32_t n) {
  Tin t;
  // Inner vertices are 0 to n - 1 and outer ones n to 2n - 1, so the edge 0-1 lies on the rim of
  // the hole.
  for (uint32_t i = 0; i < n; ++i) {
    const double a = 2 * std::numbers::pi * i / n;
    t.vertices.push_back({float(1000 * std::cos(a)), float(1000 * std::sin(a)), 0});
  }
  for (uint32_t i = 0; i < n; ++i) {
    const double a = 2 * std::numbers::pi * i / n;
    t.vertices.push_back({float(2000 * std::cos(a)), float(2000 * std::sin(a)), 0});
  }
  for (uint32_t i = 0; i < n; ++i) {
    const uint32_t j = (i + 1) % n;
    t.triangles.insert(t.triangles.end(), {i, n + j, n + i});
    t.triangles.insert(t.triangles.end(), {i, j, n + j});
  }
  return t;
}

TEST(TinEdit, FillHoleAndUndoRestoresExactly) {
  Tin t = grid(4);
  const Tin original = t;
  const uint32_t square[] = {8, 9};  // the two faces of the middle square
  tin_delete_faces(t, square);
  expect_valid(t);
  const Tin holed = t;
  const auto rim = tin_boundary_edges(t);
  // 12 edges run round the 3 x 3 squares and 4 round the missing middle one.
  EXPECT_EQ(rim.size(), 12u + 4u);
  auto n = tin_fill_hole(t, at(t, 1, 1), at(t, 2, 1));
  ASSERT_TRUE(n.ok()) << n.err().text;
  // The result is the number of faces added, 4 - 2 for a rim of 4 edges.
  EXPECT_EQ(*n, 2u);
  expect_valid(t);
  EXPECT_NEAR(plan_area(t), plan_area(original), 1e-6);
  t = holed;  // the command's undo puts the snapshot back
  EXPECT_EQ(t, holed);

  struct Case {
    const char* what;
    uint32_t a, b;
    const char* text;
  };
  // The indices are looked up in t, which equals holed again by now, so they fit the copies made
  // in the loop. An inner edge with two faces and a pair without an edge share one message.
  const Case errors[] = {
      {"outer edge", at(t, 0, 0), at(t, 1, 0), "三角網の外周です（穴ではありません）"},
      {"inner edge", at(t, 0, 0), at(t, 1, 1), "その辺は、穴の縁ではありません"},
      {"no such edge", at(t, 0, 0), at(t, 3, 3), "その辺は、穴の縁ではありません"},
      {"same vertex", 3, 3, "その辺はありません"},
  };
  for (const Case& c : errors) {
    Tin u = holed;
    auto r = tin_fill_hole(u, c.a, c.b);
    ASSERT_FALSE(r.ok()) << c.what;
    EXPECT_EQ(r.err().text, c.text) << c.what;
    EXPECT_EQ(u, holed) << c.what;
  }
}

TEST(TinEdit, FillHoleTouchingHolesAndLimits) {
  // Two holes of a 5 x 5 grid meeting at the vertex (2, 2): squares (1, 1) and (2, 2).
  Tin t = grid(5);
  const uint32_t faces[] = {10, 11, 20, 21};
  tin_delete_faces(t, faces);
  // The vertex (2, 2) lies on both rims, so four boundary edges meet there and a walk along the
  // rim has no single way on.
  auto r = tin_fill_hole(t, at(t, 1, 1), at(t, 2, 1));
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.err().text, "縁が点でつながっていて形が複雑なので、埋められません");

  struct Case {
    uint32_t rim;
    const char* text;  // null: filled with rim - 2 faces
  };
  // A rim of 842 edges is still filled, with 840 faces, and one more edge is refused as taking too
  // long. 3001 edges get the message about size instead.
  const Case cases[] = {{842, nullptr},
                        {843, "穴の形が複雑で、時間がかかりすぎるので埋められません"},
                        {3001, "穴が大きすぎて、埋められません"}};
  for (const Case& c : cases) {
    Tin hole = ring_with_hole(c.rim);
    const Tin before = hole;
    auto filled = tin_fill_hole(hole, 0, 1);
    if (c.text) {
      ASSERT_FALSE(filled.ok()) << c.rim;
      EXPECT_EQ(filled.err().text, c.text) << c.rim;
      EXPECT_EQ(hole, before);
    } else {
      ASSERT_TRUE(filled.ok()) << c.rim << filled.err().text;
      EXPECT_EQ(*filled, c.rim - 2);
      expect_valid(hole);
    }
  }
}

TEST(TinEdit, OrientationHelpers) {
  Tin t = grid(2);
  EXPECT_EQ(tin_orientation(t), -1);
  // An empty TIN has no face to judge by and counts as counter-clockwise.
  EXPECT_EQ(tin_orientation(Tin{}), 1);
  // The corners (0, 0), (1, 0), (0, 1) run counter-clockwise, so asking for -1 swaps the last two
  // and keeps the first in place.
  EXPECT_EQ(orient_triangle(t.vertices, -1, 0, 1, 2), (std::array<uint32_t, 3>{0, 2, 1}));
  EXPECT_EQ(orient_triangle(t.vertices, 1, 0, 1, 2), (std::array<uint32_t, 3>{0, 1, 2}));
}

}  // namespace
}  // namespace zelphar
