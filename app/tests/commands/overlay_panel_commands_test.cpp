#include "commands/overlay_panel_commands.h"

#include <gtest/gtest.h>

#include "state/app_state.h"

namespace zelphar {
namespace {

// Calls the overlay panel's setters directly on an AppState and reads the layers, line target and
// surfaces back. The setters address an entry by index, and an index past the end changes nothing
// and adds nothing.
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
  // The target is kept as the layer's name, not its index, which is why the refused index 2 below
  // still leaves "B" in place.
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
