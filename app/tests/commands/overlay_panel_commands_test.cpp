#include "commands/overlay_panel_commands.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "state/app_state.h"
#include "zelphar/tpk_format.h"

namespace zelphar {
namespace {

// A 10 m square of ground at 3 m east of the origin and an image over it.
void ground_with_image(AppState& app) {
  PointCloud c;
  c.origin = {1000, 2000, 50};
  for (int y = 0; y <= 10; ++y)
    for (int x = 0; x <= 10; ++x)
      c.positions.push_back({static_cast<float>(x + 100), static_cast<float>(y), 3.0f});
  c.classes.assign(c.positions.size(), 2);
  app.work.cloud = std::move(c);
  UnderlayImage u;
  u.corners = {PlanCorner{1100, 2010}, PlanCorner{1110, 2010}, PlanCorner{1100, 2000},
               PlanCorner{1110, 2000}};
  u.draped = true;
  u.flat_height = 40;
  app.work.underlays.push_back(u);
}

TEST(UnderlayControls, HeightsAndReadingTheGroundAgain) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const struct Case {
    bool draped_before;
    UnderlaySettings change;
    double offset, flat;  // stored afterwards
    int drapes;           // ground heights read again
  } cases[] = {
      // 高さのずれ while draped: stored, no new drape.
      {true, {true, true, false, 1, 0.25, 40, false}, 0.25, 40, 0},
      // 読み直す while draped reads the ground again.
      {true, {true, true, false, 1, 0, 40, true}, 0, 40, 1},
      // 貼る高さ while flat; 読み直す has nothing to read while flat.
      {false, {true, false, false, 1, 0, 12.5, true}, 0, 12.5, 0},
      // Heights the work file could not hold are cut to its limit; not a number keeps the old value.
      {false, {true, false, false, 1, nan, 1e15, false}, 0, kMaxStoredCoordinate, 0},
      {false, {true, false, false, 1, -1e15, nan, false}, -kMaxStoredCoordinate, 40, 0},
      // Choosing 地形に沿わせる drapes once.
      {false, {true, true, false, 1, 0, 40, false}, 0, 40, 1},
  };
  for (const Case& c : cases) {
    AppState app;
    ground_with_image(app);
    app.work.underlays[0].draped = c.draped_before;
    int drapes = 0;
    ViewUploads view;
    view.set_underlay_mesh = [&drapes](size_t, uint32_t, std::span<const float>) { ++drapes; };
    set_underlay(app, view, 0, c.change);
    const UnderlayImage& u = app.work.underlays[0];
    EXPECT_EQ(u.height_offset, c.offset) << c.change.height_offset;
    EXPECT_EQ(u.flat_height, c.flat) << c.change.flat_height;
    EXPECT_EQ(drapes, c.drapes) << c.change.redrape << c.change.draped;
  }
}

TEST(OverlayRows, LayerStyleTinRowAndLineTarget) {
  AppState app;
  CadLayer a, b;
  a.name = "A";
  b.name = "B";
  b.breakline = true;
  app.work.drawing_layers = {a, b};
  // A colour change leaves a default width a default; a width change stores it, limited.
  set_layer_style(app, 1, Rgb{1, 2, 3}, 3.0f);
  EXPECT_EQ(app.work.drawing_layers[1].colour, (Rgb{1, 2, 3}));
  EXPECT_FALSE(app.work.drawing_layers[1].line_width.has_value());
  set_layer_style(app, 0, Rgb{}, 25.0f);
  EXPECT_EQ(app.work.drawing_layers[0].line_width, 10.0f);
  set_layer_style(app, 5, Rgb{9, 9, 9}, 2);  // no such layer
  set_line_target_layer(app, 1);
  EXPECT_EQ(app.overlays.drawing.line_target_layer, std::optional<std::string>("B"));
  set_line_target_layer(app, 2);
  EXPECT_EQ(app.overlays.drawing.line_target_layer, std::optional<std::string>("B"));

  app.work.tins.resize(1);
  set_tin_entry(app, 0, false, Rgb{4, 5, 6}, "三角網のなまえ");
  EXPECT_FALSE(app.work.tins[0].visible);
  EXPECT_EQ(app.work.tins[0].colour, (Rgb{4, 5, 6}));
  EXPECT_EQ(app.work.tins[0].name, "三角網のなまえ");
  set_tin_entry(app, 3, true, Rgb{}, "x");
  EXPECT_EQ(app.work.tins.size(), 1u);
}

}  // namespace
}  // namespace zelphar
