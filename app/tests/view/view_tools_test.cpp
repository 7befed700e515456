// The view's tool rules over one frame's response, in a frame where view (x, y) is screen
// point (x, y): selection strokes, range shapes, measuring picks, Escape and the hover pick.

#include "view/view_tools.h"

#include <gtest/gtest.h>

#include "commands/drawing_tools.h"
#include "commands/view_commands.h"
#include "flat_frame.h"
#include "state/app_state.h"

namespace zelphar {
namespace {

// Points at (10 i, 10 i, 0) for i = 0..9, all drawn.
void install(AppState& app) {
  PointCloud c;
  c.origin = {1000, 2000, 50};
  for (int i = 0; i < 10; ++i) {
    c.positions.push_back({10.0f * i, 10.0f * i, 0});
    c.classes.push_back(2);
    app.view.display_subset.push_back(static_cast<uint32_t>(i));
  }
  app.work.cloud = std::move(c);
  app.view.cloud_origin = {1000, 2000};
  app.view.display_z_offset = 50;
  const ViewFrame f = zelphar_test::flat_frame();
  app.view.view_proj = f.view_proj;
  app.view.view_rect = {0, 0, 200, 200};
  app.view.view_size = {200, 200};
  app.view.show_axis_arrows = false;
}

ToolInput hover_at(ScreenPoint at, double now = 0) {
  ToolInput in;
  in.response.hovered = true;
  in.pointer = at;
  in.now = now;
  return in;
}

ToolInput click_at(ScreenPoint at, bool twice = false) {
  ToolInput in = hover_at(at);
  in.response.clicked = true;
  in.response.double_clicked = twice;
  in.response.interaction_position = at;
  return in;
}

ToolInput key(bool escape, bool enter) {
  ToolInput in;
  in.keys.escape = escape;
  in.keys.enter = enter;
  return in;
}

TEST(ViewTools, MeasuringPicksRestartWhenCompleteAndSkipARepeat) {
  struct Case {
    uint8_t kind;
    std::vector<uint32_t> clicks, picks;
  } cases[] = {
      {0, {1, 1, 2}, {1, 2}},       {0, {1, 2, 3}, {3}},  // a third pick for a distance starts a new one
      {1, {1, 2, 3, 4}, {4}},       {2, {1, 2, 3, 4, 5}, {1, 2, 3, 4, 5}},
      {3, {1, 2, 2, 1}, {1, 2, 1}},
  };
  for (const Case& c : cases) {
    std::vector<uint32_t> picks;
    for (uint32_t id : c.clicks) add_measure_pick(picks, c.kind, id);
    EXPECT_EQ(picks, c.picks) << int(c.kind);
  }
}

TEST(ViewTools, ClicksGoToTheMeasuringPicksAndEmptySpaceKeepsTheSelection) {
  AppState app;
  install(app);
  std::vector<Command> out;
  app.view.selected_point = 4;
  start_measuring(app, 2);
  handle_view_tools(app, click_at({31, 29}), out);
  handle_view_tools(app, click_at({150, 10}), out);  // nothing there
  handle_view_tools(app, click_at({60, 61}), out);
  EXPECT_EQ(app.tabs.of<MeasureTab>().picks, (std::vector<uint32_t>{3, 6}));
  EXPECT_EQ(app.view.selected_point, 4u) << "a click on empty space while measuring";
  EXPECT_TRUE(out.empty());
  handle_view_tools(app, click_at({60, 61}, true), out);
  ASSERT_EQ(out.size(), 1u);
  EXPECT_TRUE(std::holds_alternative<FinishMeasurement>(out[0]));

  // Escape ends the measurement in progress but keeps the measuring mode.
  handle_view_tools(app, key(true, false), out);
  EXPECT_TRUE(app.tabs.of<MeasureTab>().picks.empty());
  EXPECT_TRUE(app.tabs.of<MeasureTab>().measure_pick_mode);
  EXPECT_FALSE(app.view.selected_point);

  // Without a tool a click selects, a click on empty space clears, a double click fits.
  stop_measuring(app);
  handle_view_tools(app, click_at({20, 20}), out);
  EXPECT_EQ(app.view.selected_point, 2u);
  handle_view_tools(app, click_at({150, 10}), out);
  EXPECT_FALSE(app.view.selected_point);
  out.clear();
  handle_view_tools(app, click_at({20, 20}, true), out);
  ASSERT_EQ(out.size(), 1u);
  EXPECT_TRUE(std::holds_alternative<FitViewToBox>(out[0]));
  EXPECT_FALSE(app.view.selected_point);
}

TEST(ViewTools, HoverPickRunsOnlyAfterTheCursorMovedAndTimePassed) {
  AppState app;
  install(app);
  std::vector<Command> out;
  handle_view_tools(app, hover_at({30, 30}, 1.0), out);
  EXPECT_EQ(app.view.hovered_point, 3u);
  // Moved, but within 120 ms: the old pick stays.
  handle_view_tools(app, hover_at({50, 50}, 1.1), out);
  EXPECT_EQ(app.view.hovered_point, 3u);
  // Resting within half a point never picks again.
  handle_view_tools(app, hover_at({30.4f, 30}, 5.0), out);
  EXPECT_EQ(app.view.hovered_point, 3u);
  handle_view_tools(app, hover_at({50, 50}, 1.13), out);
  EXPECT_EQ(app.view.hovered_point, 5u);
  ToolInput away = hover_at({50, 50}, 2.0);
  away.response.hovered = false;
  handle_view_tools(app, away, out);
  EXPECT_FALSE(app.view.hovered_point);
}

TEST(ViewTools, SelectionShapesTakeTheirStrokeAndFinishAsCommands) {
  AppState app;
  install(app);
  std::vector<Command> out;
  choose_select_shape(app, {SelectShape::Polygon, false});
  for (int i = 0; i < 70; ++i) handle_view_tools(app, click_at({static_cast<float>(i), 5}), out);
  EXPECT_EQ(app.view.tools.select_stroke.size(), kMaxPolygonClicks);
  handle_view_tools(app, click_at({5, 5}, true), out);
  ASSERT_EQ(out.size(), 1u);
  const SelectInShape& done = std::get<SelectInShape>(out[0]);
  EXPECT_EQ(done.shape, SelectShape::Polygon);
  EXPECT_EQ(done.stroke.size(), kMaxPolygonClicks) << "the finishing double click adds no vertex";
  EXPECT_FALSE(done.adds);
  EXPECT_TRUE(app.view.tools.select_stroke.empty());

  // A free-hand stroke takes points 3 apart; Escape as the drag ends discards it.
  out.clear();
  choose_select_shape(app, {SelectShape::Freehand, true});
  ToolInput start = hover_at({10, 10});
  start.response.drag_started = start.response.dragged = true;
  start.response.interaction_position = ScreenPoint{4, 10};
  handle_view_tools(app, start, out);
  for (float x : {12.0f, 13.0f, 20.0f}) {
    ToolInput move = hover_at({x, 10});
    move.response.dragged = true;
    handle_view_tools(app, move, out);
  }
  EXPECT_EQ(app.view.tools.select_stroke, (std::vector<ScreenPoint>{{4, 10}, {10, 10}, {20, 10}}));
  ToolInput stop = hover_at({20, 10});
  stop.response.drag_stopped = true;
  stop.keys.escape = true;
  handle_view_tools(app, stop, out);
  EXPECT_TRUE(out.empty());
  EXPECT_EQ(app.tabs.select_shape, SelectShape::None);
}

TEST(ViewTools, RangeShapesFromClicksOnThePlane) {
  AppState app;
  install(app);
  std::vector<Command> out;
  ClipTab& clip = app.tabs.of<ClipTab>();
  // In the flat frame the plane point of screen (x, y) is not defined by a camera, so the
  // clicks go through a top view whose plane points are known.
  app.view.camera.target = {100, 100, 0};
  app.view.camera.yaw = 0;
  app.view.camera.pitch = 89.9;
  app.view.camera.ortho = 1;
  const auto plane_click = [&](float x, float y, bool shift = false) {
    ToolInput in = click_at({x, y});
    in.keys.shift = shift;
    handle_view_tools(app, in, out);
  };
  choose_clip_shape(app, ClipShape::Rectangle);
  plane_click(50, 50);
  ASSERT_EQ(clip.range_points.size(), 1u);
  plane_click(50, 50);  // on the first point: ignored
  EXPECT_EQ(clip.clip_shape, ClipShape::Rectangle);
  plane_click(120, 80);
  EXPECT_EQ(clip.clip_shape, ClipShape::None);
  ASSERT_TRUE(clip.range_shape && std::holds_alternative<RectangleShape>(*clip.range_shape));

  choose_clip_shape(app, ClipShape::Polygon);
  plane_click(10, 10);
  plane_click(40, 10);
  handle_view_tools(app, key(false, true), out);
  EXPECT_EQ(clip.clip_shape, ClipShape::Polygon) << "Enter with two vertices does nothing";
  plane_click(40, 40);
  handle_view_tools(app, key(false, true), out);
  ASSERT_EQ(out.size(), 1u);
  EXPECT_TRUE(std::holds_alternative<CloseRangePolygon>(out[0]));
  EXPECT_TRUE(close_range_polygon(app));
  EXPECT_EQ(std::get<PolygonShape>(*clip.range_shape).vertices.size(), 3u);

  // With Shift the second section point keeps the first point's y when x differs more.
  out.clear();
  choose_clip_shape(app, ClipShape::Section);
  plane_click(50, 100);
  plane_click(150, 130, true);
  ASSERT_EQ(out.size(), 1u);
  const SetSectionLine s = std::get<SetSectionLine>(out[0]);
  EXPECT_NEAR(s.b.y, s.a.y, 1e-9);
  EXPECT_GT(s.b.x - s.a.x, 50);
  clip.section_width = 2;
  EXPECT_TRUE(set_section_line(app, s.a, s.b));
  EXPECT_EQ(std::get<PolygonShape>(*clip.range_shape).vertices.size(), 4u);
  EXPECT_EQ(app.view.camera.ortho, 1);
  EXPECT_FALSE(set_section_line(app, s.a, s.a)) << "a segment without length";

  handle_view_tools(app, key(true, false), out);
  EXPECT_EQ(clip.clip_shape, ClipShape::None);
}

TEST(ViewCommands, FinishingAMeasurementRegistersCompleteOnesInWorldCoordinates) {
  struct Case {
    uint8_t kind;
    std::vector<uint32_t> picks;
    size_t distances, lines;
  } cases[] = {
      {0, {1}, 0, 0},          {0, {1, 2}, 1, 0},     {1, {1, 2}, 0, 0},    {1, {1, 2, 3}, 0, 1},
      {2, {1, 2}, 0, 1},       {3, {1, 2}, 0, 0},     {3, {1, 2, 3}, 0, 1}, {3, {1, 2, 30}, 0, 0},
      {1, {1, 2, 3, 4}, 0, 0}, {2, {1, 2, 30}, 0, 0}, {0, {1, 30}, 0, 0},   {0, {1, 2, 3}, 1, 0},
  };
  for (const Case& c : cases) {
    AppState app;
    install(app);
    start_measuring(app, c.kind);
    app.tabs.of<MeasureTab>().picks = c.picks;
    EXPECT_EQ(finish_measurement(app), c.distances + c.lines > 0);
    EXPECT_EQ(app.work.two_point_measurements.size(), c.distances) << int(c.kind);
    EXPECT_EQ(app.work.measurements.size(), c.lines) << int(c.kind);
    EXPECT_EQ(app.tabs.of<MeasureTab>().picks.empty(), c.distances + c.lines > 0) << "kept when not stored";
    if (c.distances) {
      EXPECT_EQ(app.work.two_point_measurements[0].to, (Vec3d{1020, 2020, 50}));
    }
    if (c.lines) {
      EXPECT_EQ(app.work.measurements[0].points.size(), c.picks.size());
    }
  }
}

TEST(ViewCommands, ADrawnLineGoesBackToDrawingCoordinates) {
  AppState app;
  install(app);
  app.work.drawing_axes_swapped = true;
  EXPECT_FALSE(commit_drawn_line(app)) << "one point is no line";
  app.overlays.drawing.drawn_line = {{1, 2, 3}, {4, 5, 6}};
  ASSERT_TRUE(commit_drawn_line(app));
  ASSERT_EQ(app.work.drawing_layers.size(), 1u);
  const CadLayer& layer = app.work.drawing_layers[0];
  EXPECT_EQ(layer.name, kDrawnLineLayer);
  EXPECT_EQ(layer.polylines[0], (Polyline3d{{2002, 1001, 53}, {2005, 1004, 56}}));
  EXPECT_NE(layer.polylines_generation, 0u);
}

TEST(ViewCommands, SelectionMessageNamesTheCandidates) {
  EXPECT_EQ(selection_message(kDrawnShapeName, 3, true, 10, 10), "引いた形の 3 点を選びました");
  EXPECT_EQ(selection_message(kDrawnShapeName, 3, false, 10, 40),
            "引いた形の 3 点の選びを外しました（表示している 10 点が対象。全 40 点のうち）");
}

}  // namespace
}  // namespace zelphar
