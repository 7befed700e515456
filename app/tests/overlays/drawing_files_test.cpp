/*
 * Follows external drawings into the layer list and back out to disk. On the way in, vertices
 * inside the cloud's extent are counted with and without exchanging x and y, and the first drawing
 * installed settles the exchange for those after it. On the way out, the save path gets its
 * extension, an existing target is refused, and the visible layers are written. A saved file is
 * read back with load_drawing to compare names, lines and colours.
 */
#include "overlays/drawing_files.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "support/temp_dir.h"
#include "zelphar/utf8.h"

namespace zelphar {
namespace {

namespace fs = std::filesystem;

struct Layers {
  std::vector<CadLayer> layers;
  DrawingEditState edit;
  EditHistory history;
  DrawingLayers d() { return {layers, edit, history}; }
};

// A cloud of 100 x 10 m whose x runs east from 1000 and y north from 5000.
constexpr CloudExtent kExtent{1000, 5000, 1100, 5010, 1050, 5005};

DrawingLayer drawing_layer(std::string name, std::vector<Polyline3d> lines, std::optional<Rgb> colour = {}) {
  return {std::move(name), std::move(lines), colour};
}

std::string read_all(const fs::path& p) {
  // Binary mode keeps line ends unconverted, so the comparison is byte for byte. A file that
  // cannot be opened reads as an empty string.
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST(DrawingExtent, CountsInclusiveBoundsWithAndWithoutTheSwap) {
  // The first two points sit on the corners and count; the last is a millimetre too far east.
  // (5005, 1050) fits only when exchanged, as x = 1050 and y = 5005.
  const std::vector<DrawingLayer> layers{
      drawing_layer("a", {{{1000, 5000, 1}, {1100, 5010, 1}, {5005, 1050, 1}, {1100.001, 5005, 1}}})};
  EXPECT_EQ(count_3d_line_vertices_in_cloud_extent(layers, false, kExtent), 2u);
  EXPECT_EQ(count_3d_line_vertices_in_cloud_extent(layers, true, kExtent), 1u);
  std::vector<CadLayer> cad(1);
  cad[0].polylines = layers[0].polylines;
  cad[0].visible = false;
  EXPECT_EQ(count_drawing_vertices_in_cloud_extent(cad, false, kExtent), 0u) << "hidden layers do not count";
}

TEST(DrawingInstall, FirstDrawingChoosesTheSwapLaterOnesKeepIt) {
  Layers s;
  bool swap = false;
  // Survey order (X = north) over a cloud with x east: more vertices fit when swapped.
  Drawing survey;
  // As stored, x = 5001 is far east of the cloud and no vertex fits; exchanged, both do. Two
  // against zero turns the swap on.
  survey.layers = {drawing_layer("道路", {{{5001, 1001, 2}, {5002, 1002, 2}}}, Rgb{1, 2, 3})};
  survey.flat_line_count = 4;
  survey.skipped_entity_count = 1;
  const DrawingInstall first = add_loaded_drawing(s.d(), swap, survey, kExtent);
  EXPECT_TRUE(swap);
  EXPECT_EQ(first.message, "外部図形: レイヤ 1、線 1本（高さ0の線 4本と対象外 1個は除きました）");
  ASSERT_EQ(s.layers.size(), 1u);
  EXPECT_EQ(s.layers[0].colour, (Rgb{1, 2, 3})) << "the first drawing keeps its own colours";
  EXPECT_EQ(s.layers[0].polylines[0][0], (Vec3d{5001, 1001, 2})) << "points are never swapped";

  Drawing second;
  // These points would fit without the swap, but the swap stays on because a layer exists. Nothing
  // overlaps then, which is why the message carries the suffix.
  second.layers = {drawing_layer("道路", {{{1001, 5001, 2}, {1002, 5002, 2}}}, Rgb{1, 2, 3}),
                   drawing_layer("道路（2）", {{{1001, 5001, 2}, {1002, 5002, 2}}})};
  const DrawingInstall next = add_loaded_drawing(s.d(), swap, second, kExtent);
  EXPECT_TRUE(swap) << "layers existed: the swap stays";
  EXPECT_EQ(next.layers_added, 2u);
  EXPECT_EQ(next.message, "外部図形: レイヤ 2、線 2本（高さ0の線 0本と対象外 0個は除きました）" +
                              std::string(kNoOverlapSuffix));
  ASSERT_EQ(s.layers.size(), 3u);
  EXPECT_EQ(s.layers[1].name, "道路（2）");
  // The batch's first layer was renamed to 道路（2）, the very name its second layer asks for, so that
  // one gets a further suffix.
  EXPECT_EQ(s.layers[2].name, "道路（2）（2）") << "unique against the batch too";
  EXPECT_EQ(s.layers[1].colour, kLayerPalette[0]) << "later drawings take palette colours";
  EXPECT_EQ(s.layers[2].colour, kLayerPalette[1]);
}

TEST(DrawingInstall, TiesKeepTheSwapOffAndEmptyDrawingsAddNothing) {
  Layers s;
  // Starts as true to show that a tie sets the swap to false and does not merely leave it as it
  // was.
  bool swap = true;
  Drawing outside;
  outside.layers = {drawing_layer("a", {{{0, 0, 1}, {1, 1, 1}}})};
  const DrawingInstall r = add_loaded_drawing(s.d(), swap, outside, kExtent);
  EXPECT_FALSE(swap) << "0 against 0: no swap";
  EXPECT_EQ(s.layers.size(), 1u) << "installed even when nothing overlaps";
  Drawing empty;
  empty.flat_line_count = 3;
  empty.skipped_entity_count = 2;
  // The counts of flat and skipped entities still reach the message, so the user learns why
  // nothing was added.
  const DrawingInstall none = add_loaded_drawing(s.d(), swap, empty, kExtent);
  EXPECT_EQ(none.layers_added, 0u);
  EXPECT_EQ(none.message, "読み込める3Dの線がありません（高さ0の線 3本、対象外 2個）");
  EXPECT_EQ(s.layers.size(), 1u);
}

TEST(DrawingSave, PathGetsItsExtensionBeforeAnyCheck) {
  // A dxf or dwg extension is kept in whatever case it was typed. Anything else after the last dot
  // is replaced, so a.b.c becomes a.b.dxf, and a path without a usable file name gets the default
  // one.
  const struct {
    const char* chosen;
    const char* written;
  } cases[] = {
      {"/d/lines.txt", "/d/lines.dxf"}, {"/d/lines.DWG", "/d/lines.DWG"}, {"/d/lines.Dxf", "/d/lines.Dxf"},
      {"/d/lines", "/d/lines.dxf"},     {"/d/a.b.c", "/d/a.b.dxf"},       {"/d/", "/d/外部図形.dxf"},
      {"/d/..", "/d/外部図形.dxf"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(drawing_save_path(utf8_path(c.chosen)), utf8_path(c.written)) << c.chosen;
}

TEST(DrawingSave, WritesVisibleLayersToANewFileAndNeverReplacesOne) {
  const zelphar_test::TempDir tmp;
  // One visible layer with two lines, one hidden layer and one visible layer without lines.
  std::vector<CadLayer> layers(3);
  layers[0].name = "道路";
  layers[0].colour = {255, 0, 0};
  layers[0].polylines = {{{1, 2, 3}, {4, 5, 6}}, {{7, 8, 9}, {1, 1, 1}, {2, 2, 2}}};
  layers[1].name = "隠す";
  layers[1].visible = false;
  layers[1].polylines = {{{1, 2, 3}, {4, 5, 6}}};
  layers[2].name = "空";

  const fs::path existing = tmp.file("lines.dxf");
  std::ofstream(existing, std::ios::binary) << "someone else's drawing";
  // lines.txt becomes lines.dxf, which is there: refused, byte for byte untouched.
  auto refused = save_drawing_layers(layers, tmp.file("lines.txt"));
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.err().text, kDrawingExistsText);
  EXPECT_EQ(read_all(existing), "someone else's drawing");
  // The check runs only where the link could be made. fs::exists follows links and reports a
  // dangling one as absent, so a test by that alone would let the save write through it and create
  // "nowhere".
  if (zos_test::make_link(tmp.file("nowhere"), tmp.file("link.dxf"), false)) {
    EXPECT_FALSE(save_drawing_layers(layers, utf8_path(tmp.file("link.dxf"))).ok())
        << "a dangling link is something there";
  }
  EXPECT_FALSE(fs::exists(tmp.file("nowhere")));

  auto saved = save_drawing_layers(layers, tmp.file("new.txt"));
  ASSERT_TRUE(saved.ok()) << saved.err().text;
  // Two layers are counted because the empty one is visible; the hidden layer and its line are
  // not.
  EXPECT_EQ(*saved, "外部図形を保存しました（レイヤ 2、線 2本）");
  auto back = load_drawing(tmp.file("new.dxf"));
  ASSERT_TRUE(back.ok()) << back.err().text;
  ASSERT_EQ(back->layers.size(), 1u) << "the empty layer has no line to read back";
  EXPECT_EQ(back->layers[0].name, "道路");
  EXPECT_EQ(back->layers[0].polylines, layers[0].polylines);
  EXPECT_EQ(back->layers[0].colour, (Rgb{255, 0, 0}));

  // With no layer visible the save is refused, and it must not leave an empty file behind.
  for (CadLayer& l : layers) l.visible = false;
  auto nothing = save_drawing_layers(layers, tmp.file("none.dxf"));
  ASSERT_FALSE(nothing.ok());
  EXPECT_EQ(nothing.err().text, kNoVisibleLayersText);
  EXPECT_FALSE(fs::exists(tmp.file("none.dxf")));
}

}  // namespace
}  // namespace zelphar
