/*
 * Drives the functions that add, rename, recolour, delete and restyle drawing layers. The tests
 * hand over a layer list bundled with its edit state and undo history, because one change to the
 * list can touch all three: a rename moves the line target along, and a delete drops undo records
 * that hold layer indices. After the calls the tests look at the list, at the state that refers
 * into it and at the history that is left.
 */
#include "overlays/cad_layers.h"

#include <gtest/gtest.h>

#include <cstring>

namespace zelphar {
namespace {

// Owns what the tested functions change. The tests pass the temporary from d() and then find the
// results in these members, so d() has to give access to them and not to copies.
struct Layers {
  std::vector<CadLayer> layers;
  DrawingEditState edit;
  EditHistory history;
  DrawingLayers d() { return {layers, edit, history}; }
};

CadLayer layer_with(std::string name, std::vector<Polyline3d> lines, bool breakline = false) {
  CadLayer l;
  l.name = std::move(name);
  l.polylines = std::move(lines);
  l.breakline = breakline;
  return l;
}

std::string repeat(const std::string& s, size_t n) {
  std::string out;
  for (size_t i = 0; i < n; ++i) out += s;
  return out;
}

TEST(LayerNames, RequestedNamesAreCleanedCutAndMadeUnique) {
  // The cases share one growing list, so their order matters: the second blank request finds the
  // default name taken and gets （2）, the third gets （3）.
  Layers s;
  const struct {
    std::string requested, expected;
  } cases[] = {
      {"  ", "新しいレイヤ"},
      {"  ", "新しいレイヤ（2）"},
      {"\t", "新しいレイヤ（3）"},                       // never 新しいレイヤ（2）（2）
      {"\u3000道路\u3000中心\u3000", "道路\u3000中心"},  // ideographic spaces trimmed at the ends only
      {repeat("測", 60), repeat("測", 60)},              // 180 bytes, 60 characters: whole
      {repeat("点", 61), repeat("点", 60)},              // cut by characters, not bytes
      {" " + repeat("a", 70), repeat("a", 60)},
  };
  for (const auto& c : cases) {
    const size_t i = add_cad_layer(s.d(), c.requested);
    EXPECT_EQ(s.layers[i].name, c.expected) << c.requested;
  }
  EXPECT_EQ(std::strlen(s.layers[4].name.c_str()), 180u);
  EXPECT_EQ(unique_layer_name("新しいレイヤ", s.layers), "新しいレイヤ（4）");
}

TEST(LayerNames, RenameStaysUniqueAndTheLineTargetFollows) {
  Layers s;
  add_cad_layer(s.d(), "道路");
  add_cad_layer(s.d(), "水路");
  // The line target is held by name, not by index, so a rename that left it alone would make it
  // match no layer.
  s.edit.line_target_layer = "水路";
  rename_cad_layer(s.d(), 1, " 道路 ");
  EXPECT_EQ(s.layers[1].name, "道路（2）");
  EXPECT_EQ(s.edit.line_target_layer, "道路（2）");
  rename_cad_layer(s.d(), 0, "道路");  // its own name is no collision
  EXPECT_EQ(s.layers[0].name, "道路");
  EXPECT_EQ(line_target_layer_name(s.layers, s.edit), "道路（2）");
  // A target naming no layer falls back to the drawn-lines name.
  s.edit.line_target_layer = "無い";
  EXPECT_EQ(line_target_layer_name(s.layers, s.edit), kDrawnLineLayer);
}

TEST(LayerColours, PaletteFirstFreeThenByCount) {
  Layers s;
  // Layers 0 to 4 take the five palette entries in order; after that the count decides, so layer 5
  // gets entry 0 and layer 6 entry 1.
  for (int i = 0; i < 7; ++i) add_cad_layer(s.d(), "");
  for (size_t i = 0; i < 5; ++i) EXPECT_EQ(s.layers[i].colour, kLayerPalette[i]);
  EXPECT_EQ(s.layers[5].colour, kLayerPalette[0]) << "all in use: entry 5 mod 5";
  EXPECT_EQ(s.layers[6].colour, kLayerPalette[1]);
  // Layers 1 and 6 share entry 1, so both must go before it counts as free. Deleting the higher
  // index first keeps index 1 pointing at the intended layer.
  delete_cad_layer(s.d(), 6);
  delete_cad_layer(s.d(), 1);  // the first red one
  EXPECT_EQ(s.layers[add_cad_layer(s.d(), "")].colour, kLayerPalette[1]) << "red is free again";
  set_layer_colour(s.d(), 0, {1, 2, 3});  // both orange layers get colours of their own,
  set_layer_colour(s.d(), 4, {1, 2, 3});  // which block no palette entry
  EXPECT_EQ(next_layer_colour(s.layers, {}, s.layers.size()), kLayerPalette[0]);
}

TEST(LayerFrame, SwapToggledTwiceLeavesEveryPointBitIdentical) {
  // Magnitudes from 1e-9 to 5e8 make rounding visible: were the swap applied to the stored points
  // and then taken back, some bits could change.
  const Polyline3d line{{-12345.678901234, 98765.4321, 12.25}, {0.1, -0.2, 1e-9}, {5e8, -5e8, -3.5}};
  std::vector<CadLayer> layers{layer_with("a", {line}, true), layer_with("b", {line})};
  layers[0].visible = false;  // hidden breakline layers still count
  const std::vector<CadLayer> stored = layers;
  DrawingFrame frame{1000.5, -2000.25, 3.75, false};
  const auto plain = breakline_polylines(layers, frame);
  frame.swap_xy = true;
  const auto swapped = breakline_polylines(layers, frame);
  frame.swap_xy = false;
  const auto again = breakline_polylines(layers, frame);
  ASSERT_EQ(plain.size(), 1u);
  EXPECT_EQ(std::memcmp(plain[0].data(), again[0].data(), sizeof(Vec3d) * line.size()), 0);
  // The axes are exchanged first and the origin is taken off afterwards: local x is the drawing's
  // y, 98765.4321 - 1000.5 = 97764.9321.
  EXPECT_EQ(swapped[0][0].x, line[0].y - 1000.5);
  EXPECT_EQ(swapped[0][0].y, line[0].x + 2000.25);
  EXPECT_EQ(std::memcmp(layers[0].polylines[0].data(), stored[0].polylines[0].data(), sizeof(Vec3d) * 3), 0);
  for (bool swap : {false, true}) {
    frame.swap_xy = swap;
    for (const Vec3d& p : line) {
      const Vec3d back = local_to_drawing(frame, drawing_to_local(frame, p));
      // Doubles near 5e8 lie about 6e-8 apart, so taking the origin off and adding it again may
      // round; exact equality would ask too much here.
      EXPECT_NEAR(back.x, p.x, 1e-7);
      EXPECT_NEAR(back.y, p.y, 1e-7);
    }
  }
}

TEST(LayerDelete, ClearsWhatPointsIntoTheListAndTellsAboutBreaklines) {
  Layers s;
  s.layers = {layer_with("a", {{{0, 0, 1}, {1, 0, 1}}}), layer_with("b", {{{0, 0, 1}, {1, 0, 1}}}, true)};
  s.edit.line_target_layer = "b";
  s.edit.selected_line = LineRef{1, 0};
  s.edit.grabbed_vertex = 1;
  s.edit.parked_breakline_change = BreaklineState{true, {1, 1}};
  std::vector<uint8_t> classes(4, 1);
  // A class edit and a drawing edit go into the same history, so that the delete has to tell the
  // two kinds apart.
  reset_history(s.history, classes.size());
  const uint32_t changed[] = {0};
  ASSERT_EQ(edit_classes(s.history, classes, changed, 2), 1u);
  record_edit(s.history, line_added(0, 0));
  EXPECT_FALSE(delete_cad_layer(s.d(), 5)) << "out of range: nothing";
  EXPECT_EQ(s.layers.size(), 2u);
  // True reports that a breakline layer went, and with it breaklines that the terrain may be built
  // on.
  EXPECT_TRUE(delete_cad_layer(s.d(), 1));
  EXPECT_FALSE(s.edit.line_target_layer);
  EXPECT_FALSE(s.edit.selected_line);
  EXPECT_FALSE(s.edit.grabbed_vertex);
  EXPECT_FALSE(s.edit.parked_breakline_change);
  ASSERT_EQ(s.history.records.size(), 1u) << "class edits stay, drawing edits go";
  EXPECT_TRUE(std::holds_alternative<ClassEditRecord>(s.history.records[0]));
  EXPECT_FALSE(remove_all_cad_layers(s.d())) << "no breakline layer was left";
  EXPECT_TRUE(s.layers.empty());
}

TEST(LayerSettings, AnUndoOfALineEditKeepsTheRowSettings) {
  Layers s;
  s.layers = {layer_with("a", {{{0, 0, 1}, {1, 0, 1}}})};
  record_edit(s.history, line_added(0, 1));
  s.layers[0].polylines.push_back({{5, 5, 5}, {6, 6, 6}});
  set_layer_colour(s.d(), 0, {9, 8, 7});
  set_layer_visible(s.d(), 0, false);
  // A width above the limit is clamped: 25 is stored as kMaxLineWidth.
  set_layer_line_width(s.d(), 0, 25.0f);
  EditTargets targets;
  targets.layers = &s.layers;
  ASSERT_EQ(undo_edit(s.history, targets), EditChange::Other);
  EXPECT_EQ(s.layers[0].polylines.size(), 1u);
  EXPECT_EQ(s.layers[0].colour, (Rgb{9, 8, 7}));
  EXPECT_FALSE(s.layers[0].visible);
  EXPECT_EQ(s.layers[0].line_width, kMaxLineWidth);
}

TEST(LayerSettings, DefaultWidthFollowsTheBreaklineUse) {
  CadLayer l;
  EXPECT_EQ(layer_line_width(l), kPlainLineWidth);
  l.breakline = true;
  EXPECT_EQ(layer_line_width(l), kBreaklineWidth);
  // A width set on the layer wins over both defaults, even with the breakline flag on.
  l.line_width = 0.7f;
  EXPECT_EQ(layer_line_width(l), 0.7f);
}

TEST(LayerAdd, AnAddedLayerKeepsTheDrawingEditsAndTheirUndo) {
  Layers s;
  s.layers = {layer_with("a", {{{0, 0, 1}, {1, 0, 1}}})};
  record_edit(s.history, line_added(0, 1));
  s.layers[0].polylines.push_back({{5, 5, 5}, {6, 6, 6}});
  add_cad_layer(s.d(), "b");
  EditTargets targets;
  targets.layers = &s.layers;
  ASSERT_TRUE(undo_newest_of(s.history, targets, EditKind::Drawing).kind) << "appending shifts no index";
  EXPECT_EQ(s.layers[0].polylines.size(), 1u);
  ASSERT_EQ(s.layers.size(), 2u) << "the new layer stays";
  EXPECT_EQ(s.layers[1].name, "b");
}

}  // namespace
}  // namespace zelphar
