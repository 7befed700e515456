/*
 * Checks reading and writing of line drawings by passing small DXF texts and layer lists through
 * real files. DxfText collects layer-table and entity records separately, and text() wraps them
 * into one document that load_text writes and loads. The load tests cover which entities become
 * polylines, how colours are found, and the limits on points and bytes. The save tests read the
 * output back twice, with the DXF reader for the layer table and with load_drawing for the lines,
 * because layers without lines appear only in the former.
 */
#include "zelphar/drawing_io.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <fstream>

#include "dxf/dxf.h"
#include "support/files.h"
#include "support/special_files.h"
#include "support/temp_dir.h"
#include "zelphar/text_format.h"

namespace zelphar {
namespace {

namespace fs = std::filesystem;

// Builds an ASCII DXF: a layer table and model-space entities.
struct DxfText {
  // Kept apart so that layers and entities can be added in any order and still land in their own
  // sections.
  std::string tables, entities;

  // A DXF group is two lines, the code and then its value. Values go in unescaped, so they must
  // not contain a line break.
  void pair(std::string& s, int code, const std::string& v) { s += std::to_string(code) + "\n" + v + "\n"; }
  DxfText& layer(const std::string& name, int index, std::optional<uint32_t> true_colour = {}) {
    pair(tables, 0, "LAYER");
    pair(tables, 2, name);
    pair(tables, 70, "0");
    // Group 62 is the palette index, and a negative one marks the layer as off. Group 420 below
    // adds a 24-bit colour as one number, such as 0xFFFFFF for white.
    pair(tables, 62, std::to_string(index));
    if (true_colour) pair(tables, 420, std::to_string(*true_colour));
    return *this;
  }
  DxfText& line(const std::string& layer, Vec3d a, Vec3d b, bool paper = false) {
    pair(entities, 0, "LINE");
    pair(entities, 8, layer);
    // Group 67 with value 1 puts the entity in paper space. Leaving it out means model space.
    if (paper) pair(entities, 67, "1");
    point(entities, 10, a);
    point(entities, 11, b);
    return *this;
  }
  DxfText& polyline(const std::string& layer, int flags, const std::vector<Vec3d>& pts) {
    pair(entities, 0, "POLYLINE");
    pair(entities, 8, layer);
    // Group 66 announces that further records follow, here the VERTEX list ended by SEQEND.
    pair(entities, 66, "1");
    point(entities, 10, {});
    // Flag bits: 1 closes the polyline, 8 makes it 3-D and 16 makes it a polygon mesh, so 8 | 1 is
    // a closed 3-D line.
    pair(entities, 70, std::to_string(flags));
    for (const Vec3d& p : pts) {
      pair(entities, 0, "VERTEX");
      pair(entities, 8, layer);
      point(entities, 10, p);
      // 32 marks a vertex of a 3-D polyline.
      pair(entities, 70, "32");
    }
    pair(entities, 0, "SEQEND");
    return *this;
  }
  // A block reference with attribute values: the ATTRIBs and the SEQEND belong to it.
  DxfText& insert_with_attributes(int attributes) {
    pair(entities, 0, "INSERT");
    pair(entities, 8, "0");
    pair(entities, 66, "1");
    pair(entities, 2, "B");
    for (int i = 0; i < attributes; ++i) {
      pair(entities, 0, "ATTRIB");
      pair(entities, 8, "0");
      pair(entities, 2, "TAG" + std::to_string(i));
      pair(entities, 1, "value");
    }
    pair(entities, 0, "SEQEND");
    return *this;
  }
  DxfText& other(const std::string& type) {
    pair(entities, 0, type);
    pair(entities, 8, "0");
    return *this;
  }
  // Y and z use the x code plus 10 and plus 20, so code 11 writes groups 11, 21 and 31, the end
  // point of a LINE.
  void point(std::string& s, int code, Vec3d p) {
    pair(s, code, shortest(p.x));
    pair(s, code + 10, shortest(p.y));
    pair(s, code + 20, shortest(p.z));
  }
  std::string text() const {
    return "0\nSECTION\n2\nTABLES\n0\nTABLE\n2\nLAYER\n" + tables +
           "0\nENDTAB\n0\nENDSEC\n0\nSECTION\n2\nENTITIES\n" + entities + "0\nENDSEC\n0\nEOF\n";
  }
};

// Goes through a file because the name takes part in how a drawing is treated. A second call with
// the same name replaces the first file.
Result<Drawing> load_text(const fs::path& dir, const std::string& text, const std::string& name = "d.dxf") {
  test::write_file(dir / name, text);
  return load_drawing(dir / name);
}

TEST(LoadDrawing, TakesOnly3dLinesOfTheModelSpace) {
  const test::TempDir tmp("drawing");
  const fs::path& dir = tmp.path();
  DxfText d;
  // "B" after "b": names are compared without letter case, and the first entry counts.
  d.layer("b", 1).layer("A", 7).layer("a", 3, 0xFFFFFF).layer("Off", -5).layer("B", 3);
  d.line("b", {0, 0, 0}, {10, 0, 0})                                       // flat
      .line("b", {0, 0, 0}, {10, 0, 5})                                    // taken
      .line("b", {0, 0, 1}, {1, 1, 1}, true)                               // paper space: not seen
      .polyline("A", 8 | 1, {{0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}})  // closed: 5 points
      .polyline("a", 8, {{0, 0, 1}, {1e9, 0, 1}, {2, 0, 1}})               // out-of-range vertex dropped
      .polyline("a", 8, {{0, 0, 1}, {-1e9, 0, 1}})                         // one point left: skipped
      .polyline("a", 0, {{0, 0, 1}, {1, 1, 1}})                            // 2-D: skipped
      .polyline("a", 8 | 16, {{0, 0, 1}, {1, 1, 1}})                       // mesh: skipped
      .polyline("Off", 8, {{0, 0, 2}, {1, 1, 2}})
      .polyline("NotInTable", 8, {{0, 0, 2}, {1, 1, 2}})
      .other("INSERT")
      .insert_with_attributes(3)  // counts once, like the bare INSERT
      .other("LWPOLYLINE")
      .other("TEXT")
      .line("b", {5, 5, 5}, {6, 6, 6});
  auto r = load_text(dir, d.text());
  ASSERT_TRUE(r.ok()) << error_text(r);
  EXPECT_EQ(r->flat_line_count, 1u);
  // The seven are the polyline left with one point, the 2-D one, the mesh, both INSERTs, the
  // LWPOLYLINE and the TEXT. The flat line has its own count, and the paper-space line is in
  // neither.
  EXPECT_EQ(r->skipped_entity_count, 7u);
  ASSERT_EQ(r->layers.size(), 5u);
  const char* order[] = {"A", "NotInTable", "Off", "a", "b"};
  // The order is by byte value, capitals before small letters, and not the order of the table or
  // the entities. "A" and "a" stay separate layers here although the colour lookup ignores case.
  for (size_t i = 0; i < 5; ++i) EXPECT_EQ(r->layers[i].name, order[i]);

  const DrawingLayer& A = r->layers[0];
  ASSERT_EQ(A.polylines.size(), 1u);
  ASSERT_EQ(A.polylines[0].size(), 5u);
  EXPECT_EQ(A.polylines[0].back(), A.polylines[0].front());
  EXPECT_FALSE(A.colour) << "index 7 is white, which counts as none";
  EXPECT_FALSE(r->layers[1].colour) << "not in the layer table";
  EXPECT_EQ(r->layers[2].colour, (Rgb{0, 0, 255})) << "an off layer keeps its colour";
  const DrawingLayer& a = r->layers[3];
  ASSERT_EQ(a.polylines.size(), 1u);
  EXPECT_EQ(a.polylines[0], (Polyline3d{{0, 0, 1}, {2, 0, 1}}));
  EXPECT_FALSE(a.colour) << "a white true colour counts as none";
  const DrawingLayer& b = r->layers[4];
  // Index 1 of the first entry "b" is red. The later entry "B" with index 3 would have given
  // green.
  EXPECT_EQ(b.colour, (Rgb{255, 0, 0}));
  ASSERT_EQ(b.polylines.size(), 2u);  // model-space order kept
  EXPECT_EQ(b.polylines[0][1], (Vec3d{10, 0, 5}));
  EXPECT_EQ(b.polylines[1][0], (Vec3d{5, 5, 5}));
}

TEST(LoadDrawing, ColourIndexOutsideThePaletteGivesNone) {
  const test::TempDir tmp("drawing");
  const fs::path& dir = tmp.path();
  // The sign is dropped before the palette lookup, so -1 gives the red of index 1, while -256 is
  // as far outside as 256. INT_MIN has no positive counterpart in an int, so it must not be
  // negated as one.
  const std::pair<int, std::optional<Rgb>> cases[] = {{-1, Rgb{255, 0, 0}},
                                                      {0, std::nullopt},
                                                      {256, std::nullopt},
                                                      {-256, std::nullopt},
                                                      {INT_MIN, std::nullopt}};
  DxfText d;
  for (const auto& [index, colour] : cases) {
    const std::string name = std::to_string(index);
    d.layer(name, index).line(name, {0, 0, 1}, {1, 1, 1});
  }
  auto r = load_text(dir, d.text());
  ASSERT_TRUE(r.ok()) << error_text(r);
  for (const auto& [index, colour] : cases) {
    // Layers come back sorted by name, so each is looked up by the index it was named after.
    const auto layer = std::find_if(r->layers.begin(), r->layers.end(),
                                    [&](const DrawingLayer& l) { return l.name == std::to_string(index); });
    ASSERT_NE(layer, r->layers.end()) << index;
    EXPECT_EQ(layer->colour, colour) << index;
  }
}

TEST(LoadDrawing, PointLimitCountsTheClosingCopy) {
  const test::TempDir tmp("drawing");
  const fs::path& dir = tmp.path();
  std::vector<Vec3d> pts;
  for (int i = 0; i < 199'999; ++i) pts.push_back({double(i), 0, 1});
  DxfText at_limit;
  at_limit.polyline("L", 8 | 1, pts);  // 199,999 + the closing copy
  auto ok = load_text(dir, at_limit.text());
  ASSERT_TRUE(ok.ok()) << error_text(ok);
  EXPECT_EQ(ok->layers[0].polylines[0].size(), 200'000u);

  DxfText over = at_limit;
  // Two more points on a full drawing make 200,002. The limit covers the drawing as a whole, not a
  // single polyline.
  over.line("L", {0, 0, 1}, {1, 1, 1});
  auto r = load_text(dir, over.text());
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(error_text(r), "線の点が多すぎます（20万点まで）。CADで必要な線だけにして出力してください");
}

TEST(LoadDrawing, FileKindsSizesAndFailures) {
  const test::TempDir tmp("drawing");
  const fs::path& dir = tmp.path();
  // A valid DXF text, so a refusal in the next loop can only come from the file name.
  const std::string good = DxfText().line("L", {0, 0, 0}, {1, 1, 1}).text();
  for (const char* name : {"a.dwg", "a.DWG", "b.Dwg"}) {
    auto r = load_text(dir, good, name);
    ASSERT_FALSE(r.ok()) << name;
    EXPECT_EQ(error_text(r), std::string("図面を読み込めませんでした: ") + kDwgReadUnsupportedText);
  }
  // A leading dot starts a name and not an extension, so ".dwg" has none, and "a.dwg.dxf" counts
  // by its last part. Every other name is read as DXF.
  for (const char* name : {".dwg", "plain", "x.txt", "y.DXF", "a.dwg.dxf"}) {
    auto r = load_text(dir, good, name);
    ASSERT_TRUE(r.ok()) << name << ": " << error_text(r);
    EXPECT_EQ(r->layers.size(), 1u);
  }
  // Binary DXF is recognised by its first bytes whatever the name.
  std::string bin("AutoCAD Binary DXF\r\n\x1a\0", 22);
  // In the binary form a group is a two-byte code, low byte first, then text ended by a zero byte.
  // The mark above needs its explicit length of 22 because it ends with a zero byte itself.
  for (auto [code, text] : {std::pair{0, "SECTION"}, {2, "ENTITIES"}, {0, "ENDSEC"}, {0, "EOF"}}) {
    bin += static_cast<char>(code);
    bin += '\0';
    bin += text;
    bin += '\0';
  }
  auto rb = load_text(dir, bin, "b.dxf");
  ASSERT_TRUE(rb.ok()) << error_text(rb);
  EXPECT_TRUE(rb->layers.empty());

  auto missing = load_drawing(dir / "none.dxf");
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(error_text(missing).find("図面"), std::string::npos) << "the system's text alone";

  const zos::Fifo pipe = test::make_fifo(dir, "fifo.dxf");  // must not block the import job
  auto fifo = load_drawing(test::path_of(pipe));
  ASSERT_FALSE(fifo.ok());
  EXPECT_EQ(error_text(fifo).rfind("図面を読み込めませんでした: ", 0), 0u) << error_text(fifo);

  // The text ends after group code 10, before its value, so the parser reports the error and the
  // loader puts its own prefix in front.
  auto broken = load_text(dir, "0\nSECTION\n2\nENTITIES\n0\nLINE\n10\n", "broken.dxf");
  ASSERT_FALSE(broken.ok());
  EXPECT_EQ(error_text(broken).rfind("図面を読み込めませんでした: DXF", 0), 0u) << error_text(broken);

  // Sparse files: the size check comes before any reading.
  auto sized = [&](const char* name, uint64_t size) {
    // Growing an empty file fills it with zeros without writing 200 MB of data.
    test::write_file(dir / name, std::string());
    fs::resize_file(dir / name, size);
    return load_drawing(dir / name);
  };
  auto over = sized("over.dxf", kMaxDrawingFileBytes + 1);
  EXPECT_EQ(error_text(over), "図面が大きすぎます（200MBまで）");
  auto at = sized("at.dxf", kMaxDrawingFileBytes);
  ASSERT_FALSE(at.ok());  // read and parsed: zeros are no drawing
  EXPECT_EQ(error_text(at).rfind("図面を読み込めませんでした: ", 0), 0u) << error_text(at);
}

TEST(CleanCadName, ReplacesForbiddenAndControlCharacters) {
  // Each forbidden character becomes one underscore, so the length in characters stays the same.
  // Clean text in other scripts passes through, the ideographic space included.
  const std::pair<std::string, std::string> cases[] = {
      {"a/b:c", "a_b_c"},
      {"tab\there\nand\r", "tab_here_and_"},
      {"<>/\\\":;?*|=`,", "_____________"},
      {"道路　境界", "道路　境界"},
      {"c1\xC2\x85x", "c1_x"},  // U+0085 is one character, one underscore
      {"keep\xC2\xA0nbsp", "keep\xC2\xA0nbsp"},
      {"del\x7F", "del_"},
      {"", ""},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(clean_cad_name(in), out) << in;
}

TEST(SaveDrawing, LayersGetCleanUniqueNamesAndLinesRoundTrip) {
  const test::TempDir tmp("drawing");
  const fs::path& dir = tmp.path();
  const Polyline3d square = {{0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 0, 1}};
  // Repeated names test the numbering, "X/" and "X:" become equal only after cleaning, and the
  // empty name stands for layer "0". The third "X" has a single point, too few for a line.
  const std::vector<LayerToSave> layers = {
      {"X", {square}, {255, 0, 0}},
      {"X", {}, {0, 255, 0}},
      {"X", {{{0, 0, 1}}}, {0, 0, 255}},
      {"X/", {}, {1, 2, 3}},
      {"X:", {}, {4, 5, 6}},
      {"", {{{0, 0, 2}, {3, 3, 3}}}, {7, 8, 9}},
      {"道路", {square, {{5, 5, 5}, {6, 6, 6}}}, {10, 20, 30}},
  };
  const fs::path out = dir / "out.dxf";
  Status s = save_drawing(out, layers);
  ASSERT_TRUE(s.ok()) << s.err().text;

  const dxf::ReadResult back = dxf::read_dxf(test::read_text(out));
  ASSERT_TRUE(back.ok) << back.error;
  EXPECT_EQ(back.document.version, "AC1032");
  std::vector<std::string> names;
  for (const dxf::Layer& l : back.document.layers) names.push_back(l.name);
  // Numbering works on the cleaned names: "X/" and "X:" both turn into "X_", and the second gets
  // （2）. Layer "0" is listed first although its input came sixth.
  EXPECT_EQ(names, (std::vector<std::string>{"0", "X", "X（2）", "X（3）", "X_", "X_（2）", "道路"}));
  EXPECT_EQ(back.document.find_layer("X（3）")->true_colour, 0x0000FFu) << "an empty layer keeps its colour";
  // The unnamed layer's colour {7, 8, 9} is set on the standard layer "0", packed as 0x070809.
  EXPECT_EQ(back.document.find_layer("0")->true_colour, 0x070809u);

  auto loaded = load_drawing(out);
  ASSERT_TRUE(loaded.ok()) << error_text(loaded);
  // The other four were written without lines, so the loader does not list them.
  ASSERT_EQ(loaded->layers.size(), 3u);  // "0", "X", "道路"
  EXPECT_EQ(loaded->layers[1].name, "X");
  EXPECT_EQ(loaded->layers[1].polylines, std::vector<Polyline3d>{square}) << "written open, 4 vertices";
  EXPECT_EQ(loaded->layers[1].colour, (Rgb{255, 0, 0}));
  EXPECT_EQ(loaded->layers[2].polylines.size(), 2u);
  EXPECT_EQ(loaded->layers[2].colour, (Rgb{10, 20, 30}));

  // A name that already carries a number is skipped over, not duplicated.
  const std::vector<LayerToSave> numbered = {
      {"Y（3）", {}, {}}, {"Y", {}, {}}, {"Y", {}, {}}, {"Y", {}, {}}, {"Y（4）", {}, {}}};
  ASSERT_TRUE(save_drawing(dir / "numbered.dxf", numbered).ok());
  names.clear();
  for (const dxf::Layer& l : dxf::read_dxf(test::read_text(dir / "numbered.dxf")).document.layers)
    names.push_back(l.name);
  // The third "Y" finds 2 and 3 taken and becomes "Y（4）". The last input then collides with that
  // name and gets its own suffix, "Y（4）（2）".
  EXPECT_EQ(names, (std::vector<std::string>{"0", "Y（3）", "Y", "Y（2）", "Y（4）", "Y（4）（2）"}));

  // An empty list still makes a drawing with the standard content.
  ASSERT_TRUE(save_drawing(dir / "empty.dxf", {}).ok());
  auto empty = load_drawing(dir / "empty.dxf");
  ASSERT_TRUE(empty.ok());
  EXPECT_TRUE(empty->layers.empty());
}

TEST(SaveDrawing, NeverReplacesAFileAndLeavesNothingOnFailure) {
  const test::TempDir tmp("drawing");
  const fs::path& dir = tmp.path();
  const std::vector<LayerToSave> one = {{"L", {{{0, 0, 1}, {1, 1, 1}}}, {1, 2, 3}}};
  const fs::path existing = dir / "keep.dxf";
  test::write_file(existing, "user data");

  // Each case must fail for a single reason, so the layers are valid where the path is at fault
  // and the path is free where the layers are. Equal names are numbered, but names differing only
  // in case are refused.
  struct Case {
    const char* name;
    fs::path path;
    std::vector<LayerToSave> layers;
    std::string expected_prefix;
  } cases[] = {
      {"existing file", existing, one, std::string("図面を保存できませんでした: ") + kDrawingExistsText},
      {"dwg", dir / "x.Dwg", one, std::string("図面を保存できませんでした: ") + kDwgWriteUnsupportedText},
      {"names differing in case", dir / "case.dxf", {{"a", {}, {}}, {"A", {}, {}}}, "同じ名前のレイヤ"},
      {"non-finite point", dir / "nan.dxf", {{"L", {{{0, 0, 1}, {1, std::nan(""), 1}}}, {}}}, "線の座標"},
      {"missing folder", dir / "no" / "x.dxf", one, "図面を保存できませんでした: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Status s = save_drawing(c.path, c.layers);
    ASSERT_FALSE(s.ok());
    // Finding the prefix at position 0 means the text starts with it. Where only the prefix is
    // given, the rest may be the system's wording.
    EXPECT_EQ(s.err().text.rfind(c.expected_prefix, 0), 0u) << s.err().text;
  }
  EXPECT_EQ(test::read_text(existing), "user data");
  std::vector<std::string> left;
  // Listed after all cases, so a leftover from any of them would show up here.
  for (const auto& e : fs::directory_iterator(dir)) left.push_back(e.path().filename().string());
  EXPECT_EQ(left, std::vector<std::string>{"keep.dxf"}) << "no temporary or partial file remains";
}

}  // namespace
}  // namespace zelphar
