#include "view/clip_refresh.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace zelphar {
namespace {

using std::chrono::milliseconds;

Region rect(double x1, double x2) {
  return Region{std::nullopt, std::nullopt, RectangleShape{x1, -1, x2, 1}, true};
}

// 100 points at x = 0..99 on the x axis, and a fake clock the test moves by hand.
struct View {
  View() {
    for (int i = 0; i < 100; ++i) cloud.positions.push_back({static_cast<float>(i), 0, 0});
    cloud.classes.assign(100, 1);
  }
  PointCloud cloud;
  ClipSubsetState state;
  std::optional<Region> range;
  ClipClock::time_point now = ClipClock::time_point{} + std::chrono::hours(1);
  uint64_t displayed = 100;
  bool loading = false;
  int computed = 0;  // frames that settled a subset (or decided on none)

  ClipActions frame(milliseconds step = milliseconds(16)) {
    now += step;
    const bool had = state.applied.has_value();
    const ClipActions a = refresh_clipped_subset(state, {range, &cloud, loading, displayed, 4'000'000, now});
    if (!had && state.applied) ++computed;
    return a;
  }
  size_t subset_size() const { return state.applied->indices->size(); }
};

TEST(ClipRefresh, DraggingComputesOnceAfterTheRangeSettles) {
  View v;
  ClipClock::time_point last_change;
  for (int f = 0; f < 125; ++f) {  // two seconds of dragging, the range changing every frame
    v.range = rect(0, 10 + 0.5 * f);
    const ClipActions a = v.frame();
    last_change = v.now;
    EXPECT_EQ(a.repaint_after, std::optional<ClipClock::duration>(kClipSettleTime));
  }
  EXPECT_EQ(v.computed, 0);
  ClipActions a = v.frame(milliseconds(100));
  EXPECT_EQ(a.repaint_after, std::optional<ClipClock::duration>(milliseconds(200)));
  while (!v.state.applied) a = v.frame();
  EXPECT_GE(v.now - last_change, kClipSettleTime);
  EXPECT_LT(v.now - last_change, kClipSettleTime + milliseconds(16));
  EXPECT_TRUE(a.upload_subset);
  EXPECT_EQ(v.subset_size(), 73u);  // x = 0..72
  for (int f = 0; f < 60; ++f) {
    a = v.frame();
    EXPECT_FALSE(a.upload_subset || a.clear_subset || a.repaint_after);
  }
  EXPECT_EQ(v.computed, 1);
}

TEST(ClipRefresh, AFullyDrawnCloudKeepsNoSubsetForALargeRange) {
  struct Case {
    double x2;
    uint64_t displayed;
    bool upload;
    size_t points;
  };
  const Case cases[] = {
      {84.5, 100, false, 0},  // 85 % of a cloud drawn whole: the renderer's clipping suffices
      {84.5, 50, true, 85},   // the same range over a thinned display
      {78.5, 100, true, 79},  // 79 %
      {-5.0, 100, true, 0},   // nothing inside: an empty view
  };
  for (const Case& c : cases) {
    View v;
    v.displayed = c.displayed;
    v.range = rect(-0.5, c.x2);
    v.frame();
    const ClipActions a = v.frame(kClipSettleTime);
    ASSERT_TRUE(v.state.applied) << c.x2;
    EXPECT_EQ(a.upload_subset, c.upload) << c.x2;
    EXPECT_EQ(a.clear_subset, !c.upload) << c.x2;
    EXPECT_EQ(v.state.applied->indices.has_value(), c.upload) << c.x2;
    if (c.upload) {
      EXPECT_EQ(v.subset_size(), c.points) << c.x2;
    }
  }
}

TEST(ClipRefresh, RemovingOrChangingTheRangeDropsTheSubsetAtOnce) {
  View v;
  v.range = rect(-0.5, 20);
  v.frame();
  v.frame(kClipSettleTime);
  ASSERT_TRUE(v.state.applied);
  v.range.reset();
  ClipActions a = v.frame();
  EXPECT_TRUE(a.clear_subset);
  EXPECT_FALSE(v.state.applied || v.state.pending);
  EXPECT_FALSE(v.frame().clear_subset);  // nothing left to drop

  // While a load runs a changed range drops the old subset but builds none until the load ends.
  v.range = rect(-0.5, 20);
  v.frame();
  v.frame(kClipSettleTime);
  v.loading = true;
  v.range = rect(-0.5, 30);
  a = v.frame();
  EXPECT_TRUE(a.clear_subset);
  EXPECT_FALSE(v.state.applied);
  v.frame(milliseconds(1000));
  EXPECT_FALSE(v.state.applied || v.state.pending);
  v.loading = false;
  v.frame();
  v.frame(kClipSettleTime);
  ASSERT_TRUE(v.state.applied);
  EXPECT_EQ(v.subset_size(), 31u);
}

TEST(ClipRefresh, RegionEquality) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  Region a = rect(0, 1), b = rect(0, 1);
  EXPECT_TRUE(same_region(a, b));
  b.select_inside = false;
  EXPECT_FALSE(same_region(a, b));
  b = a, b.z_min = 0.0;
  EXPECT_FALSE(same_region(a, b));
  a.z_min = 0.0;
  EXPECT_TRUE(same_region(a, b));
  EXPECT_FALSE(same_region(rect(0, nan), rect(0, nan)));
  const Region circle{std::nullopt, std::nullopt, CircleShape{1, 0, 1}, true};
  EXPECT_FALSE(same_region(circle, Region{std::nullopt, std::nullopt, RectangleShape{1, 0, 1, 0}, true}));
  const Region tri{std::nullopt, std::nullopt, PolygonShape{{{0, 0}, {1, 0}, {0, 1}}}, true};
  Region quad = tri;
  std::get<PolygonShape>(quad.shape).vertices.push_back({1, 1});
  EXPECT_TRUE(same_region(tri, tri));
  EXPECT_FALSE(same_region(tri, quad));
}

}  // namespace
}  // namespace zelphar
