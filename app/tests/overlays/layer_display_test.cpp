/*
 * Checks the step from drawing polylines in doubles to float positions near a view origin, and the
 * test that tells whether such a display can still be used. A display goes stale when the lines,
 * their number or the origin it was made for differ.
 */
#include "overlays/layer_display.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "view/view_key.h"

namespace zelphar {
namespace {

TEST(LayerDisplay, VerticesAreExchangedAndMovedToTheOriginAndTheUnplaceableLeftOutOfTheBox) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const std::vector<Polyline3d> road = {{{100, 2000, 5}, {101, 2003, 6}, {nan, 2004, 6}, {104, 2001, 4}},
                                        {{110, 2010, 7}, {111, 2012, 8}}};
  const std::vector<Polyline3d> empty;
  // The origin is given in view axes, after the exchange: (100, 2000, 5) becomes (2000 - 2000, 100
  // - 100, 5 - 1) = (0, 0, 4).
  const ViewOrigin origin{2000, 100, 1, true};
  const std::vector<const std::vector<Polyline3d>*> layers = {&road, &empty};
  const std::vector<LayerDisplay> made = make_layer_displays(layers, origin);
  ASSERT_EQ(made.size(), 2u);
  const LayerDisplay& d = made[0];
  EXPECT_EQ(d.line_count, 2u);
  ASSERT_EQ(d.positions.size(), 6u);
  EXPECT_EQ(d.positions[0], (Vec3f{0, 0, 4}));
  EXPECT_FALSE(is_finite(d.positions[2]));
  // The unplaceable vertex keeps its slot among the six positions, so that indices still match the
  // line's vertices, but it is not counted.
  EXPECT_EQ(d.placed, 5u);
  // The low z of 3 comes from (104, 2001, 4), a vertex that draws nothing yet still belongs to the
  // box.
  EXPECT_EQ(d.low, (Vec3f{0, 0, 3}));
  EXPECT_EQ(d.high, (Vec3f{12, 11, 7}));
  // The broken line keeps its first segment; its last vertex stands alone and draws nothing.
  size_t strip_vertices = 0;
  for (const uint32_t i : d.lines.indices) strip_vertices += i != kLineRestart;
  EXPECT_EQ(strip_vertices, 4u);
  EXPECT_EQ(made[1].placed, 0u);
  EXPECT_TRUE(made[1].positions.empty());
}

TEST(LayerDisplay, FitsOnlyTheLinesAndTheFrameItWasMadeFor) {
  CadLayer layer;
  layer.polylines = {{{0, 0, 0}, {1, 1, 1}}};
  mark_polylines_changed(layer);
  const ViewOrigin origin{10, 20, 0, false};
  const std::vector<const std::vector<Polyline3d>*> layers = {&layer.polylines};
  LayerDisplay d = std::move(make_layer_displays(layers, origin)[0]);
  // make_layer_displays is given only the polylines, so the caller has to stamp the generation
  // before display_fits can compare it.
  d.generation = layer.polylines_generation;
  EXPECT_TRUE(display_fits(d, layer, origin));
  ViewOrigin exchanged = origin, moved = origin, raised = origin;
  exchanged.drawing_swapped = true;
  moved.x += 1e-9;
  raised.z = 0.5;
  for (const ViewOrigin& o : {exchanged, moved, raised}) EXPECT_FALSE(display_fits(d, layer, o));
  CadLayer edited = layer;
  mark_polylines_changed(edited);
  EXPECT_FALSE(display_fits(d, edited, origin));
  // The copy keeps the old generation, so here it is the line count that gives the change away.
  CadLayer longer = layer;
  longer.polylines.push_back({{2, 2, 2}, {3, 3, 3}});
  EXPECT_FALSE(display_fits(d, longer, origin));
}

}  // namespace
}  // namespace zelphar
