/*
 * Checks cursor snapping, from collecting segments to choosing a hit, and the key that decides
 * when cached results are recomputed. A search keeps the segments within reach of the cursor, then
 * prefers a vertex to a crossing and a crossing to a point on a segment. With the flat frame, view
 * units equal screen points, so the distances in the scenes can be read straight off the
 * coordinates.
 */
#include "view/snap.h"

#include <gtest/gtest.h>

#include "flat_frame.h"
#include "view/view_key.h"

namespace zelphar {
namespace {

using zelphar_test::flat_frame;

constexpr ScreenPoint kCursor{100, 100};

// The heights come last and default to 0, so flat scenes need only the plan coordinates.
SnapSegment seg(double ax, double ay, double bx, double by, double az = 0, double bz = 0) {
  return {{ax, ay, az}, {bx, by, bz}};
}

void expect_point(const Vec3d& p, double x, double y, double tol = 1e-3) {
  EXPECT_NEAR(p.x, x, tol);
  EXPECT_NEAR(p.y, y, tol);
}

TEST(Snap, VertexThenCrossingThenSegment) {
  // Two diagonals crossing 2 points above the cursor.
  const SnapSegment d1 = seg(70, 68, 130, 128), d2 = seg(70, 128, 130, 68, 4, 4);
  {
    const std::vector<SnapSegment> s{d1, d2, seg(109.9, 100, 150, 100)};
    const SnapHit hit = snap_search(s, flat_frame(), kCursor);
    EXPECT_EQ(hit.kind, SnapKind::Vertex) << "a vertex within the radius beats a nearer crossing";
    expect_point(hit.point, 109.9, 100);
  }
  {
    const std::vector<SnapSegment> s{d1, d2};
    const SnapHit hit = snap_search(s, flat_frame(), kCursor);
    ASSERT_EQ(hit.kind, SnapKind::Crossing);
    expect_point(hit.point, 100, 98);
    EXPECT_NEAR(hit.point.z, 2, 1e-9);
    EXPECT_NEAR(hit.height_gap, 4, 1e-9);
  }
  {
    // The ends are some 50 points away, out of vertex range, so the nearer line wins at 3 points
    // against 6.
    const std::vector<SnapSegment> s{seg(50, 103, 150, 103), seg(50, 106, 150, 106)};
    const SnapHit hit = snap_search(s, flat_frame(), kCursor);
    EXPECT_EQ(hit.kind, SnapKind::OnSegment) << "parallel segments never cross";
    expect_point(hit.point, 100, 103);
  }
  {
    const std::vector<SnapSegment> s{seg(60, 100, 103, 100), seg(103, 100, 103, 150)};
    const SnapHit hit = snap_search(s, flat_frame(), kCursor);
    EXPECT_EQ(hit.kind, SnapKind::Vertex) << "segments touching at an end";
    expect_point(hit.point, 103, 100);
  }
  EXPECT_EQ(snap_search({}, flat_frame(), kCursor).kind, SnapKind::None);
  // This line is inside the reach of 10 but too far for an on-segment hit. The reach is the wider
  // limit because a segment that far out can still supply a vertex or a crossing.
  const std::vector<SnapSegment> nine{seg(50, 109, 150, 109)};
  EXPECT_EQ(snap_search(nine, flat_frame(), kCursor).kind, SnapKind::None)
      << "9 points: past the segment limit";
}

TEST(Snap, ReachIsTheSnapRadiusAndBothEndsMustProject) {
  // The reach includes exactly 10 points; 10.01 is already outside.
  const SnapSegment at10 = seg(50, 110, 150, 110), past = seg(50, 110.01, 150, 110.01);
  EXPECT_TRUE(snap_segment_reach(at10, 0, flat_frame(), kCursor).has_value());
  EXPECT_FALSE(snap_segment_reach(past, 0, flat_frame(), kCursor).has_value());
  // w = 1 + z: the end at z = -2 lies behind the eye.
  const SnapSegment behind = seg(50, 100, 150, 100, 0, -2);
  EXPECT_FALSE(snap_segment_reach(behind, 0, flat_frame(1), kCursor).has_value());
  const std::vector<SnapSegment> s{behind};
  EXPECT_EQ(snap_search(s, flat_frame(1), kCursor).kind, SnapKind::None);
}

TEST(Snap, OnlyTheNearest512SegmentsAreTestedForCrossings) {
  // Horizontal segments nearer than a vertical one that crosses all of them 9.5 points away.
  const auto scene = [](size_t horizontals) {
    std::vector<SnapSegment> s;
    for (size_t k = 0; k < horizontals; ++k) {
      // The step of 0.018 keeps all the horizontals closer than the vertical line: number 512 is
      // at 511 x 0.018 = 9.198 points, against 9.5.
      const double y = 100 + static_cast<double>(k) * 0.018;
      s.push_back(seg(50, y, 150, y));
    }
    s.push_back(seg(109.5, 50, 109.5, 150));
    return s;
  };
  // With 511 horizontals the vertical line is the 512th nearest and still takes part. One more
  // pushes it to 513th, and the parallels left over have no crossing.
  EXPECT_EQ(snap_search(scene(511), flat_frame(), kCursor).kind, SnapKind::Crossing);
  EXPECT_EQ(snap_search(scene(512), flat_frame(), kCursor).kind, SnapKind::OnSegment);
}

TEST(Snap, SegmentsComeFromVisibleLayersThenTheLineBeingDrawn) {
  CadLayer shown, hidden;
  // A polyline of n points gives n - 1 segments, so these give 2, 0 and 1. The line being drawn
  // adds one more, for 4 in all.
  shown.polylines = {{{100, 200, 5}, {110, 200, 5}, {110, 210, 5}}, {{0, 0, 0}}, {{1, 1, 1}, {2, 2, 2}}};
  hidden.polylines = {{{0, 0, 0}, {1, 0, 0}}};
  hidden.visible = false;
  const std::vector<CadLayer> layers{shown, hidden};
  const ViewOrigin o{90, 180, 2, true};
  const std::vector<Vec3d> line{{1, 2, 3}, {4, 5, 6}};
  const std::vector<SnapSegment> all = collect_snap_segments(layers, o, std::nullopt, line);
  ASSERT_EQ(all.size(), 4u);
  // (100, 200, 5) becomes (200 - 90, 100 - 180, 5 - 2).
  EXPECT_EQ(all[0].a, (Vec3d{110, -80, 3})) << "exchanged, then the origin off";
  EXPECT_EQ(all[3].a, (Vec3d{1, 2, 3})) << "the line being drawn is already in view coordinates";
  // Leaving out polyline 0 of layer 0 removes its two segments from the four.
  const std::vector<SnapSegment> dragging = collect_snap_segments(layers, o, PolylineRef{0, 0}, line);
  EXPECT_EQ(dragging.size(), 2u) << "the dragged polyline is left out";
}

TEST(ViewKey, CachesRerunOnlyWhenSomethingChanged) {
  std::vector<CadLayer> layers(2);
  for (CadLayer& l : layers) {
    l.polylines = {{{0, 0, 0}, {1, 1, 1}}};
    mark_polylines_changed(l);
  }
  const ViewFrame f = flat_frame();
  // The cache starts empty, so the first call runs whatever its key is.
  std::optional<ViewKey> cache;
  int runs = 0;
  const auto hover = [&](ScreenPoint c, uint64_t line_points) {
    refresh_if_key_changed(cache, view_key(f, c, line_points, layers, false), [&] { ++runs; });
  };
  hover({10, 10}, 0);
  hover({10, 10}, 0);
  EXPECT_EQ(runs, 1);
  // 10.000001f is the next float above 10, so the smallest possible cursor move already counts as
  // a change.
  hover({10, 10.000001f}, 0);
  hover({10, 10.000001f}, 1);
  EXPECT_EQ(runs, 3);

  // A list replaced by one of the same length, possibly at the same address.
  layers[1].polylines = {{{5, 5, 5}, {6, 6, 6}}};
  // Edited polylines are marked before the next key is built; the visibility switch further down
  // is noticed without a mark.
  mark_polylines_changed(layers[1]);
  hover({10, 10.000001f}, 1);
  EXPECT_EQ(runs, 4);
  layers[0].visible = false;
  hover({10, 10.000001f}, 1);
  EXPECT_EQ(runs, 5);

  ViewKey nan_key = view_key(f, {NAN, 0}, 0, layers, false);
  EXPECT_FALSE(view_key_eq(nan_key, nan_key)) << "a NaN equals nothing";
  // The flag is part of the hash, so switching it changes the key even when the layers stay the
  // same.
  EXPECT_NE(visible_layers_hash(layers, false), visible_layers_hash(layers, true));
}

}  // namespace
}  // namespace zelphar
