#include "view/view_pick.h"

#include <gtest/gtest.h>

#include "flat_frame.h"
#include "state/app_state.h"

namespace zelphar {
namespace {

using zelphar_test::flat_frame;

// Three points of which the middle one is nearest the eye (w is 1: depth grows with z).
void install(AppState& app) {
  PointCloud c;
  c.origin = {1000, 2000, 50};
  c.positions = {{100, 100, 0.5f}, {102, 100, 0.1f}, {150, 150, 0.2f}};
  c.classes = {2, 6, 2};
  app.work.cloud = std::move(c);
  app.view.display_subset = {0, 1, 2};
}

TEST(ViewPick, PicksWhatTheViewDrawsWithinTheClipRange) {
  AppState app;
  install(app);
  const ViewFrame f = flat_frame();
  EXPECT_EQ(pick_point_at_cursor(app, {100, 100}, f, kClickPickRadius), 1u);
  app.work.class_table[6].visible = false;
  EXPECT_EQ(pick_point_at_cursor(app, {100, 100}, f, kClickPickRadius), 0u) << "hidden class";
  app.tabs.of<ClipTab>().range_shape = RectangleShape{90, 90, 110, 110};
  app.tabs.of<ClipTab>().range_lower_on = true;
  app.tabs.of<ClipTab>().range_lower = 50.6;  // world height, above point 0
  EXPECT_EQ(pick_point_at_cursor(app, {100, 100}, f, kClickPickRadius), std::nullopt);
  app.tabs.of<ClipTab>().range_keep_inside = false;
  EXPECT_EQ(pick_point_at_cursor(app, {100, 100}, f, kClickPickRadius), 0u);
  app.view.display_subset = {2};
  EXPECT_EQ(pick_point_at_cursor(app, {100, 100}, f, kClickPickRadius), std::nullopt) << "not drawn";
  EXPECT_EQ(pick_index_or_else(7u, app, {100, 100}, f), 7u);
  EXPECT_EQ(pick_position_or_else(std::nullopt, app, {150, 150}, f), (Vec3d{150, 150, 0.2f}));
}

TEST(ViewPick, DrawnShapeSelectsAndDeselects) {
  AppState app;
  install(app);
  const std::vector<ScreenPoint> rect{{95, 95}, {105, 105}};
  Result<std::vector<uint32_t>> in = points_in_drawn_shape(app, kScreenRectangle, rect, flat_frame());
  ASSERT_TRUE(in.ok());
  EXPECT_EQ(*in, (std::vector<uint32_t>{0, 1}));
  apply_selection(app.work.selection_mask, app.work.cloud->size(), *in, true);
  EXPECT_EQ(app.work.selection_mask, (std::vector<uint8_t>{1, 1, 0}));
  const std::vector<uint32_t> one{1, 5};
  apply_selection(app.work.selection_mask, app.work.cloud->size(), one, false);
  EXPECT_EQ(app.work.selection_mask, (std::vector<uint8_t>{1, 0, 0}));
}

}  // namespace
}  // namespace zelphar
