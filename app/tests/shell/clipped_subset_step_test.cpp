// The clipped subset as the frame runs it: the range of the clipping page, the frame's
// clock, the renderer's second list.

#include <gtest/gtest.h>

#include "commands/cloud_install.h"
#include "support/app_fixture.h"

namespace zelphar {
namespace {

using zelphar_test::TestServices;

struct ClipApp {
  ClipApp() {
    app.work.cloud = zelphar_test::line_cloud(100);
    refresh_point_display(app, t.services.view);  // every point drawn
    t.services.view.set_clipped_points = [this](const PointVertexList* p) {
      clipped.push_back(p ? static_cast<int>(p->size()) : -1);
    };
  }
  FrameRequests frame(double now) {
    FrameInput in;
    in.now = now;
    FrameRequests r;
    update_clipped_subset(app, in, t.services, r);
    return r;
  }
  AppState app;
  TestServices t;
  std::vector<int> clipped;  // points handed over, -1 for a clear
};

TEST(ClippedSubsetStep, SettlesOnTheFrameClockThenHandsTheRangesPointsOver) {
  ClipApp c;
  ClipTab& clip = c.app.tabs.of<ClipTab>();
  clip.range_shape = RectangleShape{-0.5, -0.5, 49.5, 49.5};  // points 0..49 of the line
  EXPECT_EQ(c.frame(10.0).repaint_after_ms, 300u);
  EXPECT_EQ(c.frame(10.1).repaint_after_ms, 200u);
  EXPECT_TRUE(c.clipped.empty());
  EXPECT_FALSE(c.frame(10.3).repaint_after_ms);
  EXPECT_EQ(c.clipped, std::vector<int>{50});
  c.frame(11.0);  // settled: nothing more
  EXPECT_EQ(c.clipped, std::vector<int>{50});

  // The height band belongs to the range: every point lies at 0.5 above the reference.
  clip.range_lower_on = true;
  clip.range_lower = c.app.work.cloud->origin.z + 1.0;
  clip.range_reference = c.app.work.cloud->origin.z;
  c.frame(12.0);
  EXPECT_EQ(c.clipped, (std::vector<int>{50, -1}));
  c.frame(12.5);
  EXPECT_EQ(c.clipped, (std::vector<int>{50, -1, 0}));

  clip.range_shape.reset();
  c.frame(12.6);
  EXPECT_EQ(c.clipped.back(), -1);
  EXPECT_FALSE(c.app.view.clip_subset.applied);
}

TEST(ClippedSubsetStep, ARebuiltDisplayComputesTheSubsetAgain) {
  ClipApp c;
  c.app.tabs.of<ClipTab>().range_shape = RectangleShape{-0.5, -0.5, 9.5, 9.5};
  c.frame(1.0);
  c.frame(1.4);
  ASSERT_EQ(c.clipped, std::vector<int>{10});
  refresh_point_display(c.app, c.t.services.view);  // the renderer drops its second list with it
  c.frame(1.5);
  c.frame(1.9);
  EXPECT_EQ(c.clipped, (std::vector<int>{10, 10}));
}

}  // namespace
}  // namespace zelphar
