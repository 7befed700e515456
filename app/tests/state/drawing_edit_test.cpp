// Each kind of drawing edit undone and redone by the same exchange, indices that no
// longer fit refused with nothing changed, and which undos change breaklines.

#include "state/drawing_edit.h"

#include <gtest/gtest.h>

namespace zelphar {
namespace {

Polyline3d line(double x, size_t n = 2) {
  Polyline3d l;
  for (size_t i = 0; i < n; ++i) l.push_back({x + static_cast<double>(i), 0, 0});
  return l;
}

std::vector<CadLayer> two_layers() {
  std::vector<CadLayer> layers(2);
  layers[0].polylines = {line(0), line(10), line(20)};
  layers[1].polylines = {line(100)};
  layers[1].breakline = true;
  return layers;
}

TEST(DrawingEdit, EveryKindUndoesAndRedoes) {
  struct Case {
    const char* what;
    std::vector<CadLayer> after;  // the layers once the edit was made
    CadEdit edit;
  };
  auto deleted = two_layers();
  deleted[0].polylines.erase(deleted[0].polylines.begin() + 1);
  auto added = two_layers();
  added[1].polylines.push_back(line(200));
  auto cut = two_layers();
  cut[0].polylines[1] = {{10, 0, 0}, {10.5, 0, 0}};
  cut[0].polylines.insert(cut[0].polylines.begin() + 2, Polyline3d{{10.5, 0, 0}, {11, 0, 0}});
  auto moved_vertex = two_layers();
  moved_vertex[0].polylines[2][1] = {9, 9, 9};
  auto moved = two_layers();
  moved[1].polylines.push_back(moved[0].polylines[0]);
  moved[0].polylines.erase(moved[0].polylines.begin());
  auto before_added = two_layers();
  Case cases[] = {
      {"deleted", deleted, line_deleted(0, 1, line(10))},
      {"added", added, line_added(1, 1)},
      {"cut", cut, line_cut(0, 1, line(10))},
      {"vertex", moved_vertex, vertex_moved(0, 2, line(20))},
      {"moved", moved, line_moved_to_layer(0, 0, 1)},
  };
  for (Case& c : cases) {
    std::vector<CadLayer> layers = c.after;
    const auto before = c.what == std::string("added") ? before_added : two_layers();
    ASSERT_TRUE(exchange_cad_edit(c.edit, layers)) << c.what;
    for (size_t i = 0; i < layers.size(); ++i) EXPECT_EQ(layers[i].polylines, before[i].polylines) << c.what;
    ASSERT_TRUE(exchange_cad_edit(c.edit, layers)) << c.what;
    for (size_t i = 0; i < layers.size(); ++i) EXPECT_EQ(layers[i].polylines, c.after[i].polylines) << c.what;
  }
}

TEST(DrawingEdit, IndicesThatNoLongerFitChangeNothing) {
  CadEdit misfits[] = {line_deleted(2, 0, line(0)), line_deleted(0, 4, line(0)), line_cut(0, 2, line(0)),
                       line_moved_to_layer(0, 0, 5), line_added(1, 3)};
  for (CadEdit& e : misfits) {
    std::vector<CadLayer> layers = two_layers();
    EXPECT_FALSE(exchange_cad_edit(e, layers));
    EXPECT_EQ(layers[0].polylines, two_layers()[0].polylines);
    EXPECT_EQ(layers[1].polylines, two_layers()[1].polylines);
  }
  std::vector<CadLayer> empty_target = two_layers();
  empty_target[1].polylines.clear();
  CadEdit back = line_moved_to_layer(0, 0, 1);
  EXPECT_FALSE(exchange_cad_edit(back, empty_target));
}

TEST(DrawingEdit, WhichUndosChangeBreaklines) {
  const std::vector<CadLayer> layers = two_layers();
  EXPECT_TRUE(cad_edit_changes_breaklines(line_added(1, 0), layers));
  EXPECT_FALSE(cad_edit_changes_breaklines(line_added(0, 0), layers));
  EXPECT_FALSE(cad_edit_changes_breaklines(line_cut(1, 0, line(0)), layers));
  EXPECT_TRUE(cad_edit_changes_breaklines(line_moved_to_layer(0, 0, 1), layers));
  EXPECT_FALSE(cad_edit_changes_breaklines(line_deleted(7, 0, line(0)), layers));
}

}  // namespace
}  // namespace zelphar
