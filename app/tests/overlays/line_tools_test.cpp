/*
 * Checks the tools that pick, cut, reshape, draw, move and delete drawing lines. A test sets up a
 * Scene, gives a tool a cursor position or a selection, and compares the lines afterwards, often
 * undoing the edit as well. The selected line in the edit state links the steps: grabbing, moving
 * and deleting act on it, so it has to be set first. Several tools return whether breaklines
 * changed, not whether the edit was done.
 */
#include "overlays/line_tools.h"

#include <gtest/gtest.h>

namespace zelphar {
namespace {

// A 200 x 200 view in which local (x, y) lands on screen (100 + x, 100 - y): one metre is
// one point. With `depth`, w = z + 1: points at z = 0 stay where they are, and those at
// z = -1 or lower lie behind the eye.
ScreenView test_view(bool depth = false) {
  ScreenView v;
  v.width = v.height = 200;
  // The matrix is stored column by column, so the twelfth entry feeds z into w. With x = 50 the
  // clip value is 0.5, which lands at (0.5 + 1) * 100 = 150 on screen.
  v.view_proj = {0.01f, 0, 0, 0, 0, 0.01f, 0, 0, 0, 0, 0, depth ? 1.0f : 0.0f, 0, 0, 0, 1};
  return v;
}

// Holds everything a tool call needs. The default frame has no offset and no swap, so local and
// drawing coordinates agree unless a test sets the frame.
struct Scene {
  std::vector<CadLayer> layers;
  DrawingEditState edit;
  EditHistory history;
  DrawingFrame frame;
  ScreenView view = test_view();
  DrawingLayers d() { return {layers, edit, history}; }

  // Returns the scene itself so that calls can be chained; the layers get their indices in call
  // order.
  Scene& layer(std::string name, std::vector<Polyline3d> lines, bool breakline = false) {
    CadLayer l;
    l.name = std::move(name);
    l.polylines = std::move(lines);
    l.breakline = breakline;
    layers.push_back(std::move(l));
    return *this;
  }
  bool undo() { return undo_drawing_edit(d()); }
};

TEST(LineCut, MidScreenGivesTwoLinesSharingTheNewPointAndUndoRestoresIt) {
  Scene s;
  s.layer("a", {{{-50, 0, 2}, {50, 0, 4}}});
  const std::vector<CadLayer> original = s.layers;
  // The cursor is at local (0, 0), halfway along the line, so the new point's height is halfway
  // between 2 and 4.
  EXPECT_EQ(cut_cad_line_at_cursor(s.d(), s.frame, s.view, {100, 100}), kCutDoneText);
  ASSERT_EQ(s.layers[0].polylines.size(), 2u);
  EXPECT_EQ(s.layers[0].polylines[0], (Polyline3d{{-50, 0, 2}, {0, 0, 3}}));
  EXPECT_EQ(s.layers[0].polylines[1], (Polyline3d{{0, 0, 3}, {50, 0, 4}}));
  ASSERT_TRUE(s.undo());
  EXPECT_EQ(s.layers[0].polylines, original[0].polylines);
}

TEST(LineCut, NearAnEndIsRefusedNearAnInnerVertexCutsThere) {
  const struct {
    double cursor_x;
    // The cursors lie 7.9 and exactly 8 points inside an end and 3 points beyond one. All are
    // refused, so the limit of 8 belongs to the refused range.
    const char* message;
  } ends[] = {{100 - 50 + 7.9, kCutAtEndText}, {100 + 50 - 8, kCutAtEndText}, {100 + 50 + 3, kCutAtEndText}};
  for (const auto& c : ends) {
    Scene s;
    s.layer("a", {{{-50, 0, 2}, {50, 0, 4}}});
    const std::vector<CadLayer> original = s.layers;
    EXPECT_EQ(cut_cad_line_at_cursor(s.d(), s.frame, s.view, {c.cursor_x, 100}), c.message) << c.cursor_x;
    EXPECT_EQ(s.layers[0].polylines, original[0].polylines);
    EXPECT_TRUE(s.history.records.empty());
  }
  Scene s;
  s.layer("a", {{{-50, 0, 2}, {0, 0, 2}, {50, 0, 4}}});
  // Six points from the inner vertex is near enough to cut at the vertex itself.
  EXPECT_EQ(cut_cad_line_at_cursor(s.d(), s.frame, s.view, {106, 100}), kCutDoneText);
  ASSERT_EQ(s.layers[0].polylines.size(), 2u);
  EXPECT_EQ(s.layers[0].polylines[0], (Polyline3d{{-50, 0, 2}, {0, 0, 2}})) << "no point inserted";
  EXPECT_EQ(s.layers[0].polylines[1], (Polyline3d{{0, 0, 2}, {50, 0, 4}}));
  EXPECT_FALSE(cut_cad_line_at_cursor(s.d(), s.frame, s.view, {100, 150})) << "no line there";
}

TEST(LineCut, SplitRules) {
  // In the positions below, {false, i, 0} means vertex i and {true, i, t} the fraction t of the
  // segment from vertex i to the next. Cutting at the first or last vertex is refused, as it would
  // leave a piece of a single point.
  const Polyline3d line{{0, 0, 0}, {10, 0, 0}, {10, 10, 0}};
  EXPECT_FALSE(split_polyline_at(line, {false, 0, 0}));
  EXPECT_FALSE(split_polyline_at(line, {false, 2, 0}));
  EXPECT_FALSE(split_polyline_at(line, {true, 2, 0.5})) << "no segment after the last point";
  const auto at_vertex = split_polyline_at(line, {false, 1, 0});
  ASSERT_TRUE(at_vertex);
  EXPECT_EQ(at_vertex->first.back(), at_vertex->second.front());
  const auto inside = split_polyline_at(line, {true, 1, 0.25});
  ASSERT_TRUE(inside);
  // A quarter of the way from (10, 0, 0) to (10, 10, 0).
  EXPECT_EQ(inside->first.back(), (Vec3d{10, 2.5, 0}));
}

TEST(LinePick, NearestWithin8PointsFirstOnTiesNothingBehindTheEye) {
  Scene s;
  s.view = test_view(true);
  // Seen from the centre, lines a and b are both 5 points away. The line at z = -3 has w = -2;
  // divided through blindly it would pass right under the cursor and win.
  s.layer("a", {{{-10, 5, 0}, {10, 5, 0}}})
      .layer("b", {{{-10, -5, 0}, {10, -5, 0}}, {{-10, 0, -3}, {10, 0, -3}}});
  EXPECT_EQ(pick_cad_polyline(s.layers, s.frame, s.view, {100, 100}), (LineRef{0, 0}))
      << "a tie keeps the first";
  EXPECT_EQ(pick_cad_polyline(s.layers, s.frame, s.view, {100, 102}), (LineRef{1, 0}));
  // The cursor is at y = -13.1, which is 8.1 points from line b and so just out of reach.
  EXPECT_FALSE(pick_cad_polyline(s.layers, s.frame, s.view, {100, 113.1}));
  s.layers[1].visible = false;
  EXPECT_EQ(pick_cad_polyline(s.layers, s.frame, s.view, {100, 102}), (LineRef{0, 0})) << "hidden layers not";
  s.layers[0].visible = false;
  s.layers[1].visible = true;
  EXPECT_EQ(pick_cad_polyline(s.layers, s.frame, s.view, {100, 100}), (LineRef{1, 0}))
      << "the line at z = -3 is behind the eye";
}

TEST(LineVertex, GrabWithin12PointsAndAClosedRingMovesBothEnds) {
  Scene s;
  // The first and last vertex coincide, which makes the line a closed ring; moving one of them
  // alone would tear it open.
  s.layer("a", {{{0, 0, 1}, {20, 0, 1}, {20, 20, 1}, {0, 0, 1}}});
  s.edit.selected_line = LineRef{0, 0};
  grab_vertex_at_cursor(s.d(), s.frame, s.view, {100, 100 + 12.1});
  EXPECT_FALSE(s.edit.grabbed_vertex);
  grab_vertex_at_cursor(s.d(), s.frame, s.view, {100, 100 + 12});
  EXPECT_EQ(s.edit.grabbed_vertex, 0u) << "ties keep the lower index";
  // The layer has no breakline use, so false is returned although the vertex moved.
  EXPECT_FALSE(move_cad_vertex(s.d(), {-3, -4, 7}));
  EXPECT_EQ(s.layers[0].polylines[0].front(), (Vec3d{-3, -4, 7}));
  EXPECT_EQ(s.layers[0].polylines[0].back(), (Vec3d{-3, -4, 7}));
  EXPECT_FALSE(s.edit.selected_line);
  EXPECT_FALSE(s.edit.grabbed_vertex);
  ASSERT_TRUE(s.undo());
  EXPECT_EQ(s.layers[0].polylines[0].front(), (Vec3d{0, 0, 1}));
  EXPECT_EQ(s.layers[0].polylines[0].back(), (Vec3d{0, 0, 1}));
}

TEST(LineCommit, FirstLineMakesTheDrawnLinesLayerInDrawingCoordinates) {
  Scene s;
  // Going back to the drawing adds the origin and then exchanges the axes: (1, 2, 3) becomes
  // (1001, 2002, 13) and is stored as (2002, 1001, 13).
  s.frame = {1000, 2000, 10, true};
  append_drawn_point(s.edit, {1, 2, 3});
  EXPECT_FALSE(commit_drawn_line(s.d(), s.frame));
  EXPECT_TRUE(s.edit.drawn_line.empty()) << "a one-point line is dropped";
  EXPECT_TRUE(s.layers.empty());
  // The first round creates the layer; the second has to find it by name and add to it.
  for (int round = 0; round < 2; ++round) {
    append_drawn_point(s.edit, {1, 2, 3});
    append_drawn_point(s.edit, {1, 2, 3});  // a repeated click adds nothing
    append_drawn_point(s.edit, {4, 5, 6});
    commit_drawn_line(s.d(), s.frame);
  }
  ASSERT_EQ(s.layers.size(), 1u);
  EXPECT_EQ(s.layers[0].name, kDrawnLineLayer);
  ASSERT_EQ(s.layers[0].polylines.size(), 2u);
  EXPECT_EQ(s.layers[0].polylines[0], (Polyline3d{{2002, 1001, 13}, {2005, 1004, 16}})) << "swapped back";
  ASSERT_TRUE(s.undo());
  ASSERT_TRUE(s.undo());
  ASSERT_EQ(s.layers.size(), 1u) << "an undo takes lines back, the layer made for them stays";
  EXPECT_TRUE(s.layers[0].polylines.empty());
  EXPECT_FALSE(s.undo()) << "nothing more to undo";
}

TEST(LineMove, BetweenLayersRebuildsOnlyWhenTheBreaklineUseDiffers) {
  Scene s;
  s.layer("plain", {{{0, 0, 1}, {1, 0, 1}}, {{0, 1, 1}, {1, 1, 1}}})
      .layer("b1", {}, true)
      .layer("b2", {}, true);
  s.edit.selected_line = LineRef{0, 1};
  // The move goes from a plain layer to a breakline layer. It asks with both flags set and does
  // not with the second one off.
  EXPECT_TRUE(layer_move_asks(s.d(), 1, {true, true}));
  EXPECT_FALSE(layer_move_asks(s.d(), 1, {true, false}));
  EXPECT_TRUE(move_polyline_to_layer(s.d(), 1));
  EXPECT_EQ(s.layers[1].polylines.size(), 1u);
  EXPECT_TRUE(drawing_undo_asks(s.history, s.layers, {true, true}));
  s.edit.selected_line = LineRef{1, 0};
  EXPECT_FALSE(move_polyline_to_layer(s.d(), 1)) << "the same layer: nothing";
  // Both layers are breakline layers, so the set of breaklines stays the same and false is
  // returned although the line moves.
  EXPECT_FALSE(move_polyline_to_layer(s.d(), 2));
  EXPECT_EQ(s.layers[2].polylines.size(), 1u);
  // The moves are undone newest first: from b2 back to b1, then from b1 to the plain layer.
  s.undo();
  s.undo();
  EXPECT_EQ(s.layers[0].polylines.size(), 2u);
  EXPECT_EQ(s.layers[0].polylines[1], (Polyline3d{{0, 1, 1}, {1, 1, 1}})) << "back at its index";
}

TEST(LineDelete, OnABreaklineLayerTheTinFollowsAndUndoPutsItBack) {
  Scene s;
  s.layer("b", {{{0, 0, 1}, {1, 0, 1}}, {{0, 1, 1}, {1, 1, 1}}}, true);
  // Leaves no record either: after the real deletion is undone below, there is nothing further to
  // undo.
  EXPECT_FALSE(delete_selected_line(s.d())) << "nothing selected";
  s.edit.selected_line = LineRef{0, 0};
  EXPECT_TRUE(delete_selected_line(s.d()));
  ASSERT_EQ(s.layers[0].polylines.size(), 1u);
  // Undoing would bring a breakline back, so the terrain is affected by the undo just as by the
  // deletion.
  EXPECT_TRUE(drawing_undo_changes_breaklines(s.history, s.layers));
  ASSERT_TRUE(s.undo());
  EXPECT_EQ(s.layers[0].polylines[0], (Polyline3d{{0, 0, 1}, {1, 0, 1}}));
  EXPECT_FALSE(s.undo()) << "nothing left";
}

}  // namespace
}  // namespace zelphar
