// The TIN, LandXML, density and drawing-layer commands, carried out as the commands their
// buttons queue, with the file dialogs answered by the test.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "commands/apply.h"
#include "commands/density_commands.h"
#include "commands/landxml_commands.h"
#include "commands/layer_commands.h"
#include "commands/tin_commands.h"
#include "dialogs/density_windows_logic.h"
#include "dialogs/layer_windows_logic.h"
#include "dialogs/tin_windows_logic.h"
#include "state/app_state.h"
#include "state/result_texts.h"
#include "support/app_fixture.h"
#include "zelphar/landxml.h"
#include "zelphar/safe_publish.h"
#include "zelphar/utf8.h"

namespace zelphar {
namespace {

using zelphar_test::open_dialog;
using zelphar_test::TestServices;

// n x n points one metre apart on a gentle slope, all of class `cls`.
PointCloud ground_grid(int n, uint8_t cls = 2) {
  PointCloud c;
  // Positions are offsets from this origin, while the bounds below are absolute. With n = 12, x
  // runs from -35000 to -34989 and the height from 40 to 41.1.
  c.origin = {-35000, -5000, 40};
  for (int y = 0; y < n; ++y) {
    for (int x = 0; x < n; ++x) {
      c.positions.push_back({static_cast<float>(x), static_cast<float>(y), 0.1f * static_cast<float>(x)});
      c.classes.push_back(cls);
    }
  }
  // The cast comes before the multiplication, so the product is formed in 64 bits.
  c.class_histogram[cls] = static_cast<uint64_t>(n) * n;
  c.bounds_min = {c.origin.x, c.origin.y, 40};
  c.bounds_max = {c.origin.x + n - 1, c.origin.y + n - 1, 40 + 0.1 * (n - 1)};
  return c;
}

std::string read_all(const std::string& path) {
  // Binary mode keeps the line ends and the byte order mark as stored, which the CSV checks rely
  // on. A file that can't be opened reads as an empty string.
  std::ifstream in(utf8_path(path), std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// Each test starts with a cloud of 144 ground points and a file dialog that replies with the
// current `answer`. A default `answer` stands for a cancelled dialog, and each request is kept so
// that the proposed name can be checked.
class SurfaceCommands : public zelphar_test::HomeTest {
 protected:
  void SetUp() override {
    HomeTest::SetUp();
    install(ground_grid(12));
    // The lambda reads `answer` when it is called, so a test can change the reply between two
    // commands.
    t.services.choose_file = [this](const FileRequest& r) {
      requests.push_back(r);
      return answer;
    };
  }
  void install(PointCloud cloud) {
    // The class and the count are read before the cloud is moved away below. The whole cloud is
    // counted under its first point's class, so it must hold a single class.
    const uint8_t cls = cloud.classes.empty() ? 2 : cloud.classes.front();
    app.work.class_counts = {{cls, cloud.classes.size()}};
    app.work.cloud = std::move(cloud);
  }
  void run(const Command& c) {
    FrameRequests r;
    apply(app, t.services, r, c);
  }
  void answer_with(const std::string& path) { answer = ChosenFile{path, std::nullopt}; }
  // The yes of the pending question.
  void answer_yes() {
    // A failed ASSERT leaves only this helper, and the test that called it goes on.
    ASSERT_TRUE(open_dialog<PendingConfirm>(app));
    run(AnswerConfirm{});
  }
  AppState app;
  TestServices t;
  ChosenFile answer;
  std::vector<FileRequest> requests;
};

TEST_F(SurfaceCommands, BuildsNameAndColourTinsAndKeepsEachInItsEntry) {
  run(BuildTin{});
  ASSERT_TRUE(app.work.active_tin);
  ASSERT_EQ(app.work.tins.size(), 1u);
  EXPECT_EQ(app.work.tins[0].name, "三角網1");
  EXPECT_EQ(app.work.tins[0].colour, (Rgb{80, 220, 255}));
  EXPECT_GT(app.work.active_tin->stats.triangles, 100u);
  EXPECT_TRUE(app.messages.analysis_message.empty());
  const uint64_t first_faces = app.work.active_tin->stats.triangles;

  // A grid of 2 m thins the points, so the second TIN has fewer faces than the first and the two
  // can be told apart.
  app.tabs.of<TinTab>().settings.grid = 2.0;
  run(BuildTin{});
  ASSERT_EQ(app.work.tins.size(), 2u);
  EXPECT_EQ(app.work.tins[1].name, "三角網2");
  EXPECT_EQ(app.work.tins[1].colour, (Rgb{255, 170, 60}));
  EXPECT_EQ(app.work.active_tin_index, 1u);
  EXPECT_EQ(app.work.tins[0].data.stats.triangles, first_faces);  // parked in its entry
  EXPECT_LT(app.work.active_tin->stats.triangles, first_faces);

  // Selecting swaps the data: the former active TIN goes back to its entry and the chosen one
  // leaves its own. The active entry therefore has empty vertices, and code that wants its faces
  // must read active_tin.
  run(SelectTin{0});
  EXPECT_EQ(app.work.active_tin->stats.triangles, first_faces);
  EXPECT_TRUE(app.work.tins[0].data.tin.vertices.empty());
  EXPECT_FALSE(app.work.tins[1].data.tin.vertices.empty());
}

TEST_F(SurfaceCommands, AFailedBuildLeavesTheListAsItWas) {
  run(BuildTin{});
  // The generation shows whether the TIN was replaced, which an equal face count would not.
  const uint64_t generation = app.work.active_tin->generation;
  // Class 2 is the only class in the cloud, so hiding it leaves the build without input.
  app.work.class_table[2].visible = false;  // no point takes part
  run(BuildTin{});
  EXPECT_EQ(app.work.tins.size(), 1u);
  EXPECT_EQ(app.work.active_tin_index, 0u);
  ASSERT_TRUE(app.work.active_tin);
  EXPECT_EQ(app.work.active_tin->generation, generation);
  EXPECT_TRUE(app.messages.analysis_message.starts_with(kFailedPrefix)) << app.messages.analysis_message;
  EXPECT_TRUE(is_failure_message(app.messages.analysis_message));
}

TEST_F(SurfaceCommands, DeletingAsksAndKeepsTheActiveEntryInRange) {
  // The third build is the active one, at index 2, which is the entry deleted first.
  for (int i = 0; i < 3; ++i) run(BuildTin{});
  ASSERT_EQ(app.work.tins.size(), 3u);
  // Asking only opens the question. The entry goes when the answer arrives.
  run(AskDeleteTin{2});
  ASSERT_TRUE(open_dialog<PendingConfirm>(app));
  EXPECT_EQ(pending_question(app, *open_dialog<PendingConfirm>(app))->question,
            "三角網「三角網3」を削除しますか？");
  answer_yes();
  EXPECT_EQ(app.work.tins.size(), 2u);
  EXPECT_EQ(app.work.active_tin_index, 1u);  // the new last
  ASSERT_TRUE(app.work.active_tin);

  run(BuildTin{});  // three again, the last active
  run(AskDeleteTin{0});
  answer_yes();
  // An entry before the active one went, so the index moves from 2 to 1 to stay on the same TIN.
  EXPECT_EQ(app.work.active_tin_index, 1u);
  // The number 3 was free again after the first deletion, and the later build took it.
  EXPECT_EQ(app.work.tins[1].name, "三角網3");
  EXPECT_TRUE(app.work.tins[1].data.tin.vertices.empty());  // still the active one

  // A question whose TIN went meanwhile disappears without acting.
  run(AskDeleteTin{1});
  delete_tin(app, 1);
  delete_tin(app, 0);
  // The dialog is still open here. It is its question that has no value any more, because entry 1
  // no longer exists.
  EXPECT_FALSE(pending_question(app, *open_dialog<PendingConfirm>(app)));
  EXPECT_TRUE(app.work.tins.empty());
  EXPECT_FALSE(app.work.active_tin);
}

TEST_F(SurfaceCommands, SelectingTheActiveEntryKeepsTheUndoHistory) {
  run(BuildTin{});
  run(BuildTin{});
  // Records one TIN edit under the active TIN's key, so there is something to lose when the
  // selection changes.
  record_edit(app.work.edits, TinEditStep{app.work.active_tin_key, Tin{}});
  // Entry 1 is already active, so nothing is swapped and the record stays.
  run(SelectTin{1});
  EXPECT_EQ(app.work.edits.records.size(), 1u);
  // Going to another TIN drops the history, whose step belongs to the one just left.
  run(SelectTin{0});
  EXPECT_FALSE(app.work.edits.can_undo());
}

TEST_F(SurfaceCommands, ATinAboveTheEditableEdgesIsRefusedABelowOneFillsTheRim) {
  app.selftest.plan.max_edges = kMinEditableEdges;  // this TIN has more: a coarse copy is drawn
  // With 1600 points, 156 of them on the rim, a full triangulation has 3 x 1600 - 3 - 156 = 4641
  // edges, well over the limit of 1000.
  install(ground_grid(40));
  run(BuildTin{});
  ASSERT_TRUE(app.work.active_tin->display);
  const uint64_t generation = app.work.active_tin->generation;
  run(SetTinTool{TinTool::FillHole});
  EXPECT_EQ(app.tabs.of<TinTab>().tool, TinTool::None);
  EXPECT_TRUE(app.work.active_tin->display);
  EXPECT_EQ(app.work.active_tin->generation, generation);
  ASSERT_TRUE(app.messages.tin_popup_text);
  EXPECT_NE(app.messages.tin_popup_text->find("編集できる上限（1000 本）を超えています。"),
            std::string::npos);

  app.selftest.plan.max_edges = 0;  // the standard limit
  // The coarse copy is decided when a TIN is built, so raising the limit has no effect on this one
  // until it is rebuilt.
  run(RebuildTin{});
  ASSERT_FALSE(app.work.active_tin->display);
  run(SetTinTool{TinTool::FillHole});
  const TinTab& tab = app.tabs.of<TinTab>();
  EXPECT_EQ(tab.tool, TinTool::FillHole);
  // Each side of the 40 by 40 grid has 39 edges, so the rim has 156.
  EXPECT_EQ(tab.boundary_edges.size(), 4u * 39u);
  // Two neighbours at each vertex mean that the rim is a closed loop without branches.
  for (const auto& [vertex, neighbours] : tab.boundary_neighbours) EXPECT_EQ(neighbours.size(), 2u) << vertex;
  // Leaving the tool clears its rim. `tab` is a reference, so the check below sees the change.
  run(SetTinTool{TinTool::None});
  EXPECT_TRUE(tab.boundary_edges.empty());
}

TEST_F(SurfaceCommands, TheResultWindowFollowsANewTinAndItsCutFillIsCached) {
  TinTab& tab = app.tabs.of<TinTab>();
  tab.create_window = true;
  app.work.class_table[2].visible = false;
  run(BuildTin{});  // fails: the creation window stays
  EXPECT_TRUE(tab.create_window);
  EXPECT_FALSE(tab.result_window);
  app.work.class_table[2].visible = true;
  run(BuildTin{});
  EXPECT_FALSE(tab.create_window);
  EXPECT_TRUE(tab.result_window);

  TinData& tin = *app.work.active_tin;
  // Taking the highest point as the base leaves nothing above it, so the volume above is exactly
  // zero.
  const double top = tin.stats.z_max;
  const CutFill at_top = cached_cut_fill(tab.cut_fill, tin, top);
  EXPECT_EQ(at_top.above, 0.0);
  EXPECT_NE(tin_volume_lines(at_top)[2], tin_volume_lines(at_top)[1]);
  EXPECT_EQ(tin_volume_lines(at_top)[0], "盛り（基準より上）: 0.0 ㎥");
  // The same TIN and base give the kept figures even if the faces changed behind it;
  // a new generation or base recomputes them.
  for (Vec3f& v : tin.tin.vertices) v.z += 10;
  EXPECT_EQ(cached_cut_fill(tab.cut_fill, tin, top).above, 0.0);
  tin.generation = next_tin_generation();
  EXPECT_GT(cached_cut_fill(tab.cut_fill, tin, top).above, 0.0);
  const double above = cached_cut_fill(tab.cut_fill, tin, top).above;
  // A base 1 m lower is a new key for the cache, and more volume lies above it.
  EXPECT_GT(cached_cut_fill(tab.cut_fill, tin, top - 1).above, above);

  TinData plain;
  plain.stats.plan_area = 12345.67;
  // 12345.67 ÷ 10000 = 1.234567, shown with four decimals as 1.2346 ha.
  EXPECT_EQ(tin_figure_lines(plain, 0)[1], "平面の面積: 12345.7 ㎡（1.2346 ha）");
}

TEST_F(SurfaceCommands, LandXmlExportWritesANewFileAndNeverReplacesOne) {
  app.work.source_path = home.file("site.las");
  run(BuildTin{});
  // An empty answer is a cancelled dialog: the request is made, but no message and no file follow.
  answer = {};
  run(ExportLandXml{});  // cancelled
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_TRUE(requests[0].save);
  EXPECT_EQ(requests[0].default_name, "site_三角網.xml");
  EXPECT_TRUE(app.messages.analysis_message.empty());

  const std::string out = home.file("site_三角網.xml");
  answer_with(out);
  run(ExportLandXml{});
  EXPECT_EQ(app.messages.analysis_message, "LandXMLに書き出しました: " + out);
  // Reading back with the same origin that the export used returns the coordinates to the cloud's
  // own offsets.
  auto back = read_landxml(read_all(out), app.work.cloud->origin, true, kLandXmlVertexLimit);
  ASSERT_TRUE(back);
  ASSERT_EQ(back->size(), 1u);
  EXPECT_EQ((*back)[0].name, "三角網1");
  EXPECT_EQ((*back)[0].tin.face_count(), app.work.active_tin->tin.face_count());

  const std::string before = read_all(out);
  // A coarser grid changes the TIN, so if the export did replace the file, its bytes would differ
  // from `before`.
  app.tabs.of<TinTab>().settings.grid = 3.0;
  run(RebuildTin{});
  run(ExportLandXml{});
  EXPECT_EQ(app.messages.analysis_message, kNewFileExistsText);
  EXPECT_EQ(read_all(out), before);
  // Nothing but the file itself is left in its folder: no temporary, no partial file.
  size_t beside = 0;
  // Looks for names that begin with .tmp_, the prefix of the temporaries a save writes beside its
  // target.
  for (const auto& e : std::filesystem::directory_iterator(home.path()))
    beside += path_utf8(e.path().filename()).starts_with(".tmp_") ? 1 : 0;
  EXPECT_EQ(beside, 0u);

  app.work.source_path.reset();
  run(ExportLandXml{});
  // Without a source path there is no stem to use, and the word 三角網 takes its place in the
  // proposed name.
  EXPECT_EQ(requests.back().default_name, "三角網_三角網.xml");
}

TEST_F(SurfaceCommands, LandXmlImportNamesColoursAndCountsItsSurfaces) {
  const std::string file = home.file("地形.xml");
  {
    Tin tin;
    tin.vertices = {{0, 0, 1}, {1, 0, 1}, {0, 1, 2}};
    tin.triangles = {0, 2, 1};
    // The stream is a temporary object, so it is flushed and closed at the end of this statement,
    // before the import opens the file.
    std::ofstream(utf8_path(file)) << write_landxml(tin, app.work.cloud->origin, "地表", true);
  }
  answer_with(file);
  run(ImportLandXml{});
  // Importing the same file again adds another surface, and a number in brackets keeps the names
  // apart.
  run(ImportLandXml{});
  run(ImportLandXml{});
  ASSERT_EQ(app.work.tins.size(), 3u);
  EXPECT_EQ(app.work.tins[0].name, "地表");
  EXPECT_EQ(app.work.tins[1].name, "地表(2)");
  EXPECT_EQ(app.work.tins[2].name, "地表(3)");
  EXPECT_EQ(app.work.tins[2].colour, kTinPalette[2]);
  EXPECT_EQ(app.work.active_tin_index, 2u);
  ASSERT_TRUE(app.work.active_tin);
  // An imported TIN counts as edited by hand, the same flag that makes moving a line ask before a
  // rebuild.
  EXPECT_TRUE(app.work.active_tin->edited);
  EXPECT_EQ(app.messages.analysis_message, "LandXMLを読み込みました（1面）。読まなかった三角形: 0");

  // Colours 0 and 2 taken: the next surface gets colour 1. A blank name takes the stem.
  delete_tin(app, 1);
  const std::string blank = home.file("blank.xml");
  // Entry 0 is not the active one, so its faces are in the entry itself. Reading the active entry
  // here would write an empty surface.
  std::ofstream(utf8_path(blank)) << write_landxml(app.work.tins[0].data.tin, app.work.cloud->origin, "  ",
                                                   true);
  answer_with(blank);
  run(ImportLandXml{});
  EXPECT_EQ(app.work.tins.back().name, "blank");
  EXPECT_EQ(app.work.tins.back().colour, kTinPalette[1]);
}

TEST_F(SurfaceCommands, LandXmlImportExpandsNoEntityAndReportsBadFiles) {
  // An external entity in the name stays as text; nothing is read from the named file.
  const std::string secret = home.file("secret.txt");
  std::ofstream(utf8_path(secret)) << "SECRET";
  const std::string xxe = home.file("xxe.xml");
  // If the entity were expanded, the surface would be called SECRET instead of keeping the literal
  // &x; checked below.
  std::ofstream(utf8_path(xxe))
      << "<?xml version=\"1.0\"?>\n<!DOCTYPE LandXML [<!ENTITY x SYSTEM \"file://" << secret
      << "\">]>\n<LandXML><Surfaces><Surface name=\"&x;\"><Definition><Pnts>"
         "<P id=\"1\">0 0 1</P><P id=\"2\">0 1 1</P><P id=\"3\">1 0 1</P></Pnts>"
         "<Faces><F>1 2 3</F></Faces></Definition></Surface></Surfaces></LandXML>\n";
  answer_with(xxe);
  run(ImportLandXml{});
  ASSERT_EQ(app.work.tins.size(), 1u);
  EXPECT_EQ(app.work.tins[0].name, "&x;");

  const std::string empty = home.file("empty.xml");
  std::ofstream(utf8_path(empty)) << "<LandXML/>";
  answer_with(empty);
  run(ImportLandXml{});
  EXPECT_EQ(app.work.tins.size(), 1u);
  // Failed imports report through pending_message, while a successful one writes to
  // analysis_message.
  EXPECT_EQ(app.messages.pending_message, "LandXMLに、読める三角網（Surface の Pnts と Faces）がありません");
  answer_with(home.file("missing.xml"));
  run(ImportLandXml{});
  EXPECT_TRUE(app.messages.pending_message->starts_with("読めませんでした: "));

  app.work.cloud.reset();
  // The dialog would still answer with the missing file, so this message shows that the check for
  // an open cloud comes before any reading.
  run(ImportLandXml{});
  EXPECT_EQ(app.messages.pending_message, kOpenCloudFirstText);
}

TEST_F(SurfaceCommands, DensityRunsAppendResultsAndShowOnlyTheNewest) {
  DensityTab& tab = app.tabs.of<DensityTab>();
  tab.create_window = true;
  tab.cell = 2.0;
  tab.target = 0.5;
  // A finished run exchanges the creation window for the result window.
  run(RunDensity{});
  EXPECT_TRUE(tab.result_window);
  EXPECT_FALSE(tab.create_window);
  run(RunDensity{});
  ASSERT_EQ(app.work.density_results.size(), 2u);
  EXPECT_EQ(app.work.density_results[0].name, "点密度1");
  EXPECT_EQ(app.work.density_results[1].name, "点密度2");
  // Each new run hides the earlier result and selects its own, so one result is drawn at a time.
  EXPECT_FALSE(app.work.density_results[0].visible);
  EXPECT_TRUE(app.work.density_results[1].visible);
  EXPECT_EQ(tab.selected, 1u);
  // All 12 x 12 = 144 points take part.
  EXPECT_EQ(app.work.density_results[1].stats.points, 144u);

  tab.cell = 0;  // refused: the earlier results stay as they were
  run(RunDensity{});
  EXPECT_EQ(app.messages.analysis_message,
            std::string(kFailedPrefix) + "格子の大きさは、0より大きい数にしてください");
  EXPECT_EQ(app.work.density_results.size(), 2u);
  EXPECT_TRUE(app.work.density_results[1].visible);

  // A hidden class takes no part.
  tab.cell = 2.0;
  // With its only class hidden the cloud has no points to count, and the run adds no result.
  app.work.class_table[2].visible = false;
  run(RunDensity{});
  EXPECT_EQ(app.work.density_results.size(), 2u);

  run(AskDeleteDensity{0});
  EXPECT_EQ(pending_question(app, *open_dialog<PendingConfirm>(app))->question, "点密度1を削除しますか？");
  answer_yes();
  ASSERT_EQ(app.work.density_results.size(), 1u);
  // The selected result was at index 1 and moves to 0 with the deletion, so 点密度2 stays selected.
  EXPECT_EQ(tab.selected, 0u);
  EXPECT_EQ(app.work.density_results[0].name, "点密度2");
}

TEST_F(SurfaceCommands, DensityReportRefusesAnExistingNameLikeEveryExport) {
  // The points run from 0 to 11 m, so cells of 3 m give 4 on each side, the 16 cells in the report
  // below.
  app.tabs.of<DensityTab>().cell = 3.0;
  run(RunDensity{});
  const std::string csv = home.file("点密度.csv");
  answer = {};
  run(SaveDensityCsv{});
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].default_name, "点密度.csv");
  EXPECT_TRUE(app.messages.analysis_message.empty());

  answer_with(csv);
  run(SaveDensityCsv{});
  EXPECT_EQ(app.messages.analysis_message, "保存しました: " + csv);
  const std::string text = read_all(csv);
  // The byte order mark comes first and the header follows it directly.
  EXPECT_TRUE(text.starts_with("\xEF\xBB\xBF北(X),東(Y),標高の平均(Z)")) << text.substr(0, 40);
  EXPECT_NE(text.find("\r\n\r\n点数,144 点\r\n格子数,16\r\n"), std::string::npos) << text;
  EXPECT_TRUE(text.ends_with(" ha）\r\n"));

  // Replaces the report with other text, so an overwrite by the next save would be seen in the
  // contents.
  std::ofstream(utf8_path(csv), std::ios::trunc) << "earlier";
  run(SaveDensityCsv{});
  EXPECT_EQ(app.messages.analysis_message, kNewFileExistsText);
  EXPECT_EQ(read_all(csv), "earlier");
}

TEST_F(SurfaceCommands, DensityResultTexts) {
  DensityEntry e;
  e.name = "点密度1";
  e.result.grid.cell = 0.25;
  e.result.target_density = 100;
  // The flag picks the unit of the cell size: 0.25 m is shown as 25 cm when it is set.
  EXPECT_EQ(density_heading(e, true), "点密度1　格子: 25 cm / 基準: 100 点/㎡");
  EXPECT_EQ(density_heading(e, false), "点密度1　格子: 0.25 m / 基準: 100 点/㎡");
  // The limit applies to each side, not to the number of cells: 3000 x 100 is only 300,000 cells
  // but is drawn coarse, while 2048 x 2048, over four million, is not.
  e.result.grid.ncols = 3000;
  e.result.grid.nrows = 100;
  EXPECT_TRUE(density_drawn_coarse(e));
  e.result.grid.ncols = e.result.grid.nrows = 2048;
  EXPECT_FALSE(density_drawn_coarse(e));
  DensityStats s;
  s.cells = 8;
  s.below = 2;
  s.points = 30;
  // The rate is (8 - 2) / 8 = 75.0 %. The second argument is the cell size, so the area is 8 x 0.5
  // x 0.5 = 2.00 ㎡.
  EXPECT_EQ(density_summary_text(s, 0.5),
            (std::array<std::string, 5>{"点数: 30 点", "格子数: 8", "密度を満たさない格子数: 2",
                                        "達成率: 75.0 %", "面積: 2.00 ㎡（0.0002 ha）"}));
}

TEST_F(SurfaceCommands, NewLayersAreTrimmedUniqueAndBecomeTheTarget) {
  OverlayState& o = app.overlays;
  o.new_layer_window = true;
  // The blanks include a full-width space, which has to be trimmed like an ordinary one.
  o.layer_name_text = "  　 ";
  run(CreateLayer{});  // only blanks: nothing, the window stays
  EXPECT_TRUE(app.work.drawing_layers.empty());
  EXPECT_TRUE(o.new_layer_window);
  EXPECT_FALSE(layer_name_usable(o.layer_name_text));

  // Unlike the command, this call accepts a blank name and makes a layer with the default one.
  // That is why the name typed next gets （2）.
  EXPECT_EQ(add_cad_layer(app, " "), 0u);
  o.layer_name_text = " 新しいレイヤ ";
  run(CreateLayer{});
  ASSERT_EQ(app.work.drawing_layers.size(), 2u);
  EXPECT_EQ(app.work.drawing_layers[1].name, "新しいレイヤ（2）");
  EXPECT_EQ(o.drawing.line_target_layer, "新しいレイヤ（2）");
  EXPECT_TRUE(o.layer_name_text.empty());
  EXPECT_FALSE(o.new_layer_window);
  // The colour follows the layer's position, here the second.
  EXPECT_EQ(app.work.drawing_layers[1].colour, kLayerPalette[1]);
  // A name of 70 characters is cut to 60.
  EXPECT_EQ(add_cad_layer(app, std::string(70, 'a')), 2u);
  EXPECT_EQ(app.work.drawing_layers[2].name, std::string(60, 'a'));
}

TEST_F(SurfaceCommands, MovingALineAsksOnlyWhenAHandEditedTinWouldBeRebuilt) {
  add_cad_layer(app, "道路");
  add_cad_layer(app, "法肩");
  app.work.drawing_layers[1].breakline = true;
  // Line coordinates are absolute, so this line starts at the cloud's corner and runs 10 m each
  // way across the TIN.
  app.work.drawing_layers[0].polylines = {{{-35000, -5000, 40}, {-34990, -4990, 40}}};
  app.overlays.drawing.selected_line = LineRef{0, 0};
  // The line's own layer is not offered as a target.
  EXPECT_EQ(move_target_layers(app), std::vector<size_t>{1});
  EXPECT_EQ(layer_line_width(app.work.drawing_layers[0]), kPlainLineWidth);
  EXPECT_EQ(layer_line_width(app.work.drawing_layers[1]), kBreaklineWidth);

  run(BuildTin{});
  // Set by hand to mark the TIN as edited. A rebuild would discard such edits, so the move must
  // ask first.
  app.work.active_tin->edited = true;
  app.overlays.move_line_window = true;
  run(MoveLineToLayer{1});
  EXPECT_FALSE(app.overlays.move_line_window);
  ASSERT_TRUE(open_dialog<PendingConfirm>(app));
  EXPECT_EQ(app.work.drawing_layers[0].polylines.size(), 1u);  // not yet
  answer_yes();
  EXPECT_TRUE(app.work.drawing_layers[0].polylines.empty());
  EXPECT_EQ(app.work.drawing_layers[1].polylines.size(), 1u);
  EXPECT_FALSE(app.work.active_tin->edited);  // rebuilt with the new breakline
  // The old reference named layer 0, where the line no longer is, so the selection is dropped.
  EXPECT_FALSE(app.overlays.drawing.selected_line);

  // Without hand edits it moves at once, into a layer made for it.
  app.overlays.drawing.selected_line = LineRef{1, 0};
  app.overlays.layer_name_text = "新設";
  run(CreateLayerForLine{});
  EXPECT_FALSE(open_dialog<PendingConfirm>(app));
  ASSERT_EQ(app.work.drawing_layers.size(), 3u);
  EXPECT_EQ(app.work.drawing_layers[2].polylines.size(), 1u);
  EXPECT_TRUE(app.overlays.layer_name_text.empty());
}

}  // namespace
}  // namespace zelphar
