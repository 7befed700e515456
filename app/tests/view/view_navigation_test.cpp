// Mouse navigation of the central view: which drag does what, and when it is refused.

#include "view/view_navigation.h"

#include <gtest/gtest.h>

#include <cmath>

#include "state/app_state.h"
#include "view/renderer_warm_up.h"

namespace zelphar {
namespace {

ViewInput drag(double dx, double dy) {
  ViewInput in;
  in.width = 800;
  in.height = 600;
  in.dx = dx;
  in.dy = dy;
  in.dragged = true;
  in.hovered = true;
  return in;
}

ViewInput wheel(float scroll) {
  ViewInput in;
  in.width = 800;
  in.height = 600;
  in.hovered = true;
  in.hover = std::array<float, 2>{400, 300};
  in.scroll = scroll;
  return in;
}

class NavigationTest : public testing::Test {
 protected:
  void SetUp() override {
    app.view.camera.target = {0, 0, 0};
    app.view.camera.yaw = 45;
    app.view.camera.pitch = 30;
    app.view.camera.distance = 100;
    before = app.view.camera;
  }
  void navigate(const ViewInput& in) { navigate_view(app.view, app, in); }
  bool turned() const { return app.view.camera.yaw != before.yaw || app.view.camera.pitch != before.pitch; }
  bool moved() const { return !(app.view.camera.target == before.target); }
  AppState app;
  Camera before;
};

TEST_F(NavigationTest, ButtonsAndModifiersChooseTheMotion) {
  struct Case {
    const char* name;
    bool primary, secondary, middle, shift;
    bool turns, moves;
  };
  const Case cases[] = {
      {"right drag orbits", false, true, false, false, true, false},
      {"middle drag pans", false, false, true, false, false, true},
      {"left drag pans without a selection tool", true, false, false, false, false, true},
  };
  for (const Case& c : cases) {
    SetUp();
    ViewInput in = drag(30, 20);
    in.primary = c.primary;
    in.secondary = c.secondary;
    in.middle = c.middle;
    navigate(in);
    EXPECT_EQ(turned(), c.turns) << c.name;
    // An orbit about the target may move it by rounding; a pan must move it.
    if (c.moves) {
      EXPECT_TRUE(moved()) << c.name;
    }
  }
  // Shift keeps the orbit level: the pitch stays.
  SetUp();
  ViewInput level = drag(30, 20);
  level.secondary = true;
  level.shift = true;
  navigate(level);
  EXPECT_NE(app.view.camera.yaw, before.yaw);
  EXPECT_EQ(app.view.camera.pitch, before.pitch);
}

TEST_F(NavigationTest, LockClipShapesSelectionAndTinyViewsRefuseDrags) {
  ViewInput orbit = drag(30, 20);
  orbit.secondary = true;
  app.view.view_locked = true;  // 固定: no turning, panning still works
  navigate(orbit);
  EXPECT_FALSE(turned());
  ViewInput pan = drag(30, 20);
  pan.middle = true;
  navigate(pan);
  EXPECT_TRUE(moved());

  SetUp();
  app.view.view_locked = false;
  app.tabs.of<ClipTab>().clip_shape = ClipShape::Rectangle;  // the right button pans while a shape clips
  navigate(orbit);
  EXPECT_FALSE(turned());
  EXPECT_TRUE(moved());

  SetUp();
  app.tabs.of<ClipTab>().clip_shape = ClipShape::None;
  app.tabs.select_shape = SelectShape::Rectangle;  // the left button belongs to the selection tool
  ViewInput left = drag(30, 20);
  left.primary = true;
  navigate(left);
  EXPECT_FALSE(moved());

  SetUp();
  ViewInput tiny = orbit;
  tiny.width = kMinInputSide;
  navigate(tiny);
  EXPECT_FALSE(turned());
}

TEST_F(NavigationTest, WheelZoomsOnlyOverTheView) {
  navigate(wheel(kWheelUnitsPerStep));
  EXPECT_LT(app.view.camera.distance, before.distance);
  const double closer = app.view.camera.distance;
  navigate(wheel(-kWheelUnitsPerStep));
  EXPECT_GT(app.view.camera.distance, closer);

  SetUp();
  ViewInput away = wheel(kWheelUnitsPerStep);
  away.hovered = false;
  navigate(away);
  EXPECT_EQ(app.view.camera.distance, before.distance);
  EXPECT_FALSE(zoom_steps(0, 1, 2));
  EXPECT_NEAR(*zoom_steps(kWheelUnitsPerStep, 1, 2), zoom_factor(2), 1e-6);
}

TEST_F(NavigationTest, OrbitPivotAndZoomTargetComeFromThePickedPoints) {
  app.work.cloud.emplace();
  app.work.cloud->positions = {{10, 0, 0}, {0, 20, 0}};
  app.work.cloud->classes = {2, 2};
  app.view.selected_point = 0;
  ViewInput start = drag(0, 0);
  start.secondary = true;
  start.drag_started = true;
  navigate(start);
  ASSERT_TRUE(app.view.orbit_pivot);
  EXPECT_EQ(*app.view.orbit_pivot, (Vec3d{10, 0, 0}));

  app.view.selected_point = 9;  // not in the cloud: the target is the pivot again
  navigate(start);
  EXPECT_FALSE(app.view.orbit_pivot);

  // Zooming with a hovered point moves towards it rather than towards the cursor.
  AppState plain;
  plain.view.camera = before;
  navigate_view(plain.view, plain, wheel(kWheelUnitsPerStep));
  app.view.camera = before;
  app.view.hovered_point = 1;
  navigate(wheel(kWheelUnitsPerStep));
  EXPECT_FALSE(app.view.camera.target == plain.view.camera.target);
}

TEST_F(NavigationTest, FittingWaitsForAWideEnoughView) {
  app.view.fit_pending = true;
  app.view.camera.ortho = 1;
  fit_view_if_pending(app.view, kMinFitWidth, 400);
  EXPECT_TRUE(app.view.fit_pending);
  fit_view_if_pending(app.view, kMinFitWidth + 1, 400);
  EXPECT_FALSE(app.view.fit_pending);
  EXPECT_EQ(app.view.camera.ortho, 1);  // the projection stays
  fit_view_to_cloud(app.view);          // 全体を見る: in perspective
  EXPECT_EQ(app.view.camera.ortho, 0);
  app.view.cloud_box.min.x = NAN;
  const double framed = app.view.camera.distance;
  app.view.camera.ortho = 1;
  fit_view_to_cloud(app.view);  // no finite box: nothing to frame
  EXPECT_EQ(app.view.camera.distance, framed);
  EXPECT_EQ(app.view.camera.ortho, 1);
}

// A software rasteriser reserves its drawing memory only while a much larger load runs.
TEST(RendererWarmUp, OnlyForASoftwareRasteriserDuringALargeLoad) {
  AppState app;
  app.jobs.load.emplace();
  app.view.subset_guess = std::make_shared<SubsetGuess>();
  struct Case {
    uint64_t count, size;
    bool software;
    uint64_t drawn;
    std::optional<uint64_t> points;
  };
  const Case cases[] = {
      {8'000'000, 1'000'000, true, 0, 1'000'000},
      {8'000'000, 1'000'000, false, 0, std::nullopt},  // a GPU needs none
      {8'000'000, 1'000'000, true, 5, std::nullopt},   // something is drawn already
      {7'999'999, 1'000'000, true, 0, std::nullopt},   // the load is too short to hide it
      {800'000, kWarmUpMinPoints - 1, true, 0, std::nullopt},
      {1'600'000, 500'000, true, 0, std::nullopt},  // a load of under eight times the points
      {1'600'000, 200'000, true, 0, 200'000},
  };
  for (const Case& c : cases) {
    app.view.subset_guess->count = c.count;
    app.view.subset_guess->size = c.size;
    EXPECT_EQ(renderer_warm_up_points(app, c.software, c.drawn), c.points) << c.count << " " << c.size;
  }
  app.jobs.load.reset();
  EXPECT_FALSE(renderer_warm_up_points(app, true, 0));
}

}  // namespace
}  // namespace zelphar
