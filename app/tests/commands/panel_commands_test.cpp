// What the panels' controls do to the view and the settings files, and the readout and
// enabling rules they draw from.

#include "commands/panel_commands.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>

#include "commands/apply.h"
#include "panels/panel_logic.h"
#include "shell/settings.h"
#include "support/app_fixture.h"
#include "zelphar/text_format.h"

namespace zelphar {
namespace {

// Sends commands through apply and looks at the places where an effect can land: the state, the
// message fields and the settings files in the test home. The PanelRules tests call the functions
// behind the panels directly, to check which buttons are enabled and what the readout and hints
// say. Most expected values start from a default AppState, so changing a default can break them.
// Settings files are compared as whole texts, with no newline at the end, and read_text gives an
// empty string for a file it cannot open.
std::string read_text(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

class PanelCommands : public zelphar_test::HomeTest {
 protected:
  // Only the folder chooser is filled in; tests that need another service build their own
  // UpdateServices and call apply themselves. The chooser reads the member when it is called, so a
  // test sets chosen before running the command.
  void run(const Command& c) {
    UpdateServices s;
    s.choose_temp_folder = [this] { return chosen; };
    FrameRequests r;
    apply(app, s, r, c);
  }
  AppState app;
  ChosenFile chosen;
};

TEST_F(PanelCommands, FitKeepsTheProjectionAndRefusesABoxThatIsNotFinite) {
  ViewState& v = app.view;
  v.camera.ortho = 1;
  v.cloud_box = {{0, 0, 0}, {10, 20, 4}};
  run(FitWholeCloud{});
  EXPECT_EQ(v.camera.ortho, 1);
  // The middle of the box in y, (0 + 20) / 2.
  EXPECT_DOUBLE_EQ(v.camera.target.y, 10);

  // The box below has its minimum above its maximum, and its centre would be infinity minus
  // infinity, which is not a number. A camera that took it would be unusable from then on, so
  // target and distance have to stay as they were.
  const Camera before = v.camera;
  const double inf = std::numeric_limits<double>::infinity();
  v.cloud_box = {{inf, inf, inf}, {-inf, -inf, -inf}};  // nothing drawn
  run(FitWholeCloud{});
  EXPECT_TRUE(std::isfinite(v.camera.target.x) && std::isfinite(v.camera.distance));
  EXPECT_EQ(v.camera.target.x, before.target.x);
  EXPECT_EQ(v.camera.distance, before.distance);
}

TEST_F(PanelCommands, LockDropsTheKeptViewAndDirectionsTouchOnlyYawAndPitch) {
  // Filled first, so that the check after locking shows it being cleared.
  app.view.saved_view = app.view.camera;
  run(ToggleViewLock{});
  EXPECT_TRUE(app.view.view_locked);
  EXPECT_FALSE(app.view.saved_view);
  const Camera before = app.view.camera;
  run(SetViewDirection{45, 35.264});
  EXPECT_EQ(app.view.camera.yaw, 45);
  EXPECT_EQ(app.view.camera.pitch, 35.264);
  EXPECT_EQ(app.view.camera.distance, before.distance);
  EXPECT_EQ(app.view.camera.ortho, before.ortho);
}

TEST_F(PanelCommands, ASpeedChangeWritesTheThreeLevelsOnce) {
  const std::string file = home.path() + "/.zelphar_zoom";
  run(SetMouseSpeed{MouseSpeedKind::Rotation, 2});  // already 2: nothing written
  EXPECT_FALSE(std::filesystem::exists(file));
  run(SetMouseSpeed{MouseSpeedKind::Rotation, 4});
  EXPECT_EQ(app.view.rot_speed, 4u);
  // All three levels go into one line with rotation in the middle; the other two are still at
  // their default of 2.
  EXPECT_EQ(read_text(file), "2 4 2");
}

TEST_F(PanelCommands, SettingsSwitchesWriteTheirFilesOrSayTheyCouldNot) {
  run(SetClassFileOff{false});  // no marker file: nothing to remove, nothing said
  EXPECT_FALSE(app.messages.pending_message);
  run(SetClassFileOff{true});
  EXPECT_EQ(read_text(home.path() + "/.zelphar_nolayers"), "1");

  run(SetDisplayToggles{true, true, false});
  EXPECT_EQ(read_text(home.path() + "/.zelphar_view"), "1 1 0");
  std::filesystem::remove(home.path() + "/.zelphar_view");
  // A folder under the file's name makes the write fail even for an account that ignores
  // permissions.
  std::filesystem::create_directory(home.path() + "/.zelphar_view");
  run(SetDisplayToggles{false, true, true});
  EXPECT_FALSE(app.view.show_axis_arrows);  // in effect all the same
  EXPECT_EQ(app.messages.pending_message, std::string(kDisplayNotSavedText));
  // A failed save speaks through the pending message alone and leaves the status text empty.
  EXPECT_TRUE(app.messages.status_text.empty());

  std::filesystem::remove(home.path() + "/.zelphar_nolayers");
  // The link leads to a name that does not exist, so a save that followed it would create
  // "elsewhere". Where the system cannot make links, the rest of the test is left out.
  if (!zos_test::make_link(home.path() + "/elsewhere", home.path() + "/.zelphar_nolayers", false)) return;
  app.messages.pending_message.reset();
  run(SetClassFileOff{true});
  // The switch holds for this session even though it could not be written to disk.
  EXPECT_TRUE(app.session.class_settings_off);
  EXPECT_EQ(app.messages.pending_message, std::string(kClassFileNotSavedText));
  EXPECT_FALSE(std::filesystem::exists(home.path() + "/elsewhere"));
}

TEST_F(PanelCommands, TempFolderChoiceAndReset) {
  run(ResetTempFolder{});  // never chosen: silent
  EXPECT_FALSE(app.messages.pending_message);
  chosen.path = home.path();
  run(ChooseTempFolder{});
  EXPECT_EQ(read_text(home.path() + "/.zelphar_tmp"), home.path());
  EXPECT_EQ(app.messages.status_text, format_text(kTempFolderChangedText, home.path()));
  chosen = {};
  // Clears the message of the successful choice, so that the silence of a cancelled one can be
  // seen.
  app.messages = {};
  run(ChooseTempFolder{});  // cancelled
  EXPECT_FALSE(app.messages.pending_message);
  run(ResetTempFolder{});
  // Resetting deletes the file; its absence is what stands for a folder never chosen.
  EXPECT_FALSE(std::filesystem::exists(home.path() + "/.zelphar_tmp"));
}

TEST_F(PanelCommands, ASecondWorkFileSaveIsRefusedWhileOneRuns) {
  int saves = 0;
  UpdateServices s;
  s.save_work_file = [&](AppState&) { ++saves; };
  FrameRequests r;
  apply(app, s, r, SaveWorkFile{});
  EXPECT_EQ(saves, 1);
  app.jobs.work_file.emplace();
  apply(app, s, r, SaveWorkFile{});
  EXPECT_EQ(saves, 1);
  EXPECT_EQ(app.messages.status_text, kWorkFileSaveRunningText);
  app.jobs.work_file.reset();
}

TEST_F(PanelCommands, ThemeToggleInstallsAndSaves) {
  std::vector<bool> installed;
  UpdateServices s;
  s.apply_theme = [&](bool dark) { installed.push_back(dark); };
  s.save_theme = save_theme;
  FrameRequests r;
  apply(app, s, r, ToggleTheme{});
  apply(app, s, r, ToggleTheme{});
  // The first toggle installs dark, so a fresh state is light; after the second one the file holds
  // just the latest theme.
  EXPECT_EQ(installed, (std::vector<bool>{true, false}));
  EXPECT_EQ(read_text(home.path() + "/.zelphar_theme"), "light");
}

TEST(PanelRules, OverwriteNeedsTheRegularFileItself) {
  zelphar_test::TempDir dir;
  const std::string work = dir.path() + "/a.tqk";
  EXPECT_FALSE(work_file_overwritable(work));  // missing
  std::ofstream(work) << "TPK1";
  EXPECT_TRUE(work_file_overwritable(work));
  // The link leads to a file that passes on its own, yet it is refused: the entry itself is
  // judged, not what it points to.
  if (zos_test::make_link(work, dir.path() + "/link.tqk", false)) {
    EXPECT_FALSE(work_file_overwritable(dir.path() + "/link.tqk"));
  }
  std::filesystem::create_directory(dir.path() + "/folder.tqk");
  EXPECT_FALSE(work_file_overwritable(dir.path() + "/folder.tqk"));
}

TEST(PanelRules, FileButtonsFollowTheCloudAndTheJobs) {
  AppState app;
  FileButtonsEnabled e = file_buttons_enabled(app);
  // Joined with "or" under EXPECT_FALSE, so a single enabled button is enough to fail.
  EXPECT_FALSE(e.import_points || e.export_by_class || e.save_points_as || e.save_work_file ||
               e.overwrite_work_file || e.underlay);
  app.work.cloud = zelphar_test::line_cloud(3);
  app.work.source_path = "/data/a.las";
  e = file_buttons_enabled(app);
  EXPECT_TRUE(e.import_points && e.export_by_class && e.save_points_as && e.save_work_file && e.underlay);
  EXPECT_FALSE(e.overwrite_work_file);  // no work file yet
  // A running point save holds back importing and both ways of writing points, while the work file
  // can still be saved.
  app.jobs.save.emplace();
  e = file_buttons_enabled(app);
  EXPECT_FALSE(e.import_points || e.export_by_class || e.save_points_as);
  EXPECT_TRUE(e.save_work_file);
  app.jobs.save.reset();
}

TEST(PanelRules, ReadoutPointSizesAndFrameRate) {
  AppState app;
  EXPECT_EQ(cursor_readout_text(app), kMouseHintText);
  app.view.view_locked = true;
  EXPECT_EQ(cursor_readout_text(app), kLockedMouseHintText);
  app.work.cloud = zelphar_test::line_cloud(3);
  app.view.cloud_origin = {1000, 2000};
  app.view.display_z_offset = 50;
  app.view.hovered_point = 2;
  // The readout adds the cloud's origin to x and y and the display offset to z: point 2 lies at 2,
  // 2, 0.5, which gives 1002, 2002 and 50.5.
  EXPECT_EQ(cursor_readout_text(app), "X 1002.000\u3000Y 2002.000\u3000Z 50.500");
  app.work.cloud->positions[2] = {1.25f, 3.5f, 0};
  app.view.camera.survey_axes = 1;  // X shows the north (y) value
  // 2000 + 3.5 now stands under X and 1000 + 1.25 under Y; only the order changes, not the point.
  EXPECT_EQ(cursor_readout_text(app), "X 2003.500\u3000Y 1001.250\u3000Z 50.000");
  // The cloud has points 0 to 2, so 3 is the first index that must not be read.
  app.view.hovered_point = 3;  // beyond the cloud: ignored
  EXPECT_EQ(cursor_readout_text(app), kLockedMouseHintText);

  EXPECT_EQ(point_size_label(4), "点サイズ 5.0 px");
  // Index 12 lies past the last of the ten sizes, index 9, and shows that last size.
  EXPECT_EQ(point_size_label(12), "点サイズ 10.0 px");
  std::string items;
  for (uint32_t i = 0; i < 10; ++i) items += point_size_item(i) + ";";
  EXPECT_EQ(items, "1.0 px;1.5 px;2.0 px;3.0 px;5.0 px;6.0 px;7.0 px;8.0 px;9.0 px;10.0 px;");
  EXPECT_EQ(frame_rate_text(62.5f), "62.5 fps");
}

// The snap point is read out only while a drawing tool shows it, before the point under
// the cursor; with neither tool on, the readout falls back to the point.
TEST(PanelRules, SnapReadoutWhileDrawingOrMovingAVertex) {
  AppState app;
  app.work.cloud = zelphar_test::line_cloud(3);
  app.view.cloud_origin = {1000, 2000};
  app.view.display_z_offset = 50;
  app.view.hovered_point = 2;
  // A reference into the state, so each later change to hit is what the next readout sees.
  SnapHit& hit = app.view.tools.snap_hit;
  hit = {{1.5, 2.25, 3}, 0.25, SnapKind::Crossing};
  const std::string point = "X 1002.000\u3000Y 2002.000\u3000Z 50.500";
  EXPECT_EQ(cursor_readout_text(app), point);
  app.view.tools.line_draw_mode = true;
  // The snap position gets the same shifts as a cloud point: 1000 + 1.5, 2000 + 2.25 and 50 + 3.
  // Only a crossing also names the height difference.
  EXPECT_EQ(cursor_readout_text(app),
            "交点（高さの差 0.250 m の平均）\u3000X 1001.500\u3000Y 2002.250\u3000Z 53.000");
  app.view.camera.survey_axes = 1;
  EXPECT_EQ(cursor_readout_text(app),
            "交点（高さの差 0.250 m の平均）\u3000X 2002.250\u3000Y 1001.500\u3000Z 53.000");
  app.view.camera.survey_axes = 0;
  hit.kind = SnapKind::Vertex;
  EXPECT_EQ(cursor_readout_text(app), "端点\u3000X 1001.500\u3000Y 2002.250\u3000Z 53.000");
  // Line drawing is still on here, so it is the missing snap alone that brings the point back.
  hit.kind = SnapKind::None;
  EXPECT_EQ(cursor_readout_text(app), point);
  // Editing lines: only while a vertex is held.
  app.view.tools.line_draw_mode = false;
  hit.kind = SnapKind::OnSegment;
  app.overlays.line_tools.edit = app.overlays.line_tools.vertex_move = true;
  EXPECT_EQ(cursor_readout_text(app), point);
  // Holding a vertex is the last condition: edit and move mode without it still read out the
  // point.
  app.overlays.drawing.grabbed_vertex = 1;
  EXPECT_EQ(cursor_readout_text(app), "線上\u3000X 1001.500\u3000Y 2002.250\u3000Z 53.000");
}

// The hint of the tool in use; the first tool that applies wins.
TEST(PanelRules, ToolHintOfTheToolInUse) {
  // The setters are lambdas without captures, so they convert to plain function pointers and work
  // only on the state they are given.
  struct Case {
    const char* what;
    void (*set)(AppState&);
    const char* hint;
  };
  const Case cases[] = {
      {"nothing", [](AppState&) {}, kMouseHintText},
      {"locked", [](AppState& a) { a.view.view_locked = true; }, kLockedMouseHintText},
      {"select circle", [](AppState& a) { a.tabs.select_shape = SelectShape::Circle; },
       "点を選ぶ: ドラッグして形を引く（離すと選ばれる。Escでやめる）"},
      {"select polygon",
       [](AppState& a) {
         a.tabs.select_shape = SelectShape::Polygon;
         a.view.tools.select_stroke = {{1, 1}, {5, 1}};
       },
       "点を選ぶ: クリックで頂点（2点）。ダブルクリックかEnterで確定、Escでやめる"},
      {"select freehand over clip",
       [](AppState& a) {
         // Both a selection shape and a clip shape are set, and the selection's hint has to win.
         a.tabs.select_shape = SelectShape::Freehand;
         a.tabs.of<ClipTab>().clip_shape = ClipShape::Rectangle;
       },
       "点を選ぶ: ドラッグして囲む（離すと選ばれる。Escでやめる）"},
      {"rectangle", [](AppState& a) { a.tabs.of<ClipTab>().clip_shape = ClipShape::Rectangle; },
       "四角: 1つ目の角をクリック"},
      {"rectangle second corner",
       [](AppState& a) {
         a.tabs.of<ClipTab>().clip_shape = ClipShape::Rectangle;
         a.tabs.of<ClipTab>().range_points = {{1, 2}};
       },
       "四角: 2つ目の角をクリック（Escでやめる）"},
      {"circle", [](AppState& a) { a.tabs.of<ClipTab>().clip_shape = ClipShape::Circle; },
       "円: 中心をクリック"},
      {"polygon",
       [](AppState& a) {
         a.tabs.of<ClipTab>().clip_shape = ClipShape::Polygon;
         a.tabs.of<ClipTab>().range_points = {{1, 2}, {3, 4}, {5, 6}};
       },
       "多角形: 頂点を順にクリック（3点）。ダブルクリックかEnterで確定、Escでやめる"},
      {"section", [](AppState& a) { a.tabs.of<ClipTab>().clip_shape = ClipShape::Section; },
       "断面: 線の始点をクリック（終点はShiftでX／Yにそろう）"},
      {"take-off over measuring",
       [](AppState& a) {
         // Index 0 counts as a pick in progress, not as none; the same goes for the held vertex 0
         // further down.
         a.view.tools.take_off_pick = 0;
         a.tabs.of<MeasureTab>().measure_pick_mode = true;
       },
       "離陸地点: 点群の、ドローンが離陸した場所をクリックしてください（Escでやめる）"},
      {"cut", [](AppState& a) { a.overlays.line_tools.cut = true; },
       "線を切断: 切りたい線の、切る所をクリック（折れ点の近くなら折れ点で切れます）。Escでやめる"},
      {"edit", [](AppState& a) { a.overlays.line_tools.edit = true; },
       "外部図形の線を修正: 線をクリックで選ぶ（選んだ線は白く光る）。Escでやめる"},
      {"vertex move",
       [](AppState& a) { a.overlays.line_tools.edit = a.overlays.line_tools.vertex_move = true; },
       "点の移動: 動かす点（四角）をクリック。Escでやめる"},
      {"vertex held",
       [](AppState& a) {
         a.overlays.line_tools.edit = a.overlays.line_tools.vertex_move = true;
         a.overlays.drawing.grabbed_vertex = 0;
       },
       "点の移動: 移す先をクリック（吸い付きます）。Escでやめる"},
      {"line drawing",
       [](AppState& a) {
         a.view.tools.line_draw_mode = true;
         a.overlays.drawing.drawn_line = {{0, 0, 0}};
       },
       "線を引く（入れ先: 追加線）: 点をクリックで順に追加（1点）。ダブルクリックかEnterで確定、Escでやめる"},
      {"distance second point",
       [](AppState& a) {
         a.tabs.of<MeasureTab>().measure_pick_mode = true;
         // One point is already picked, so the hint asks for the second.
         a.tabs.of<MeasureTab>().picks = {4};
       },
       "2点間距離: 2点目をクリック（Escでやめる）"},
      {"angle after a triple",
       [](AppState& a) {
         MeasureTab& m = a.tabs.of<MeasureTab>();
         m.measure_pick_mode = true;
         m.measure_kind = 1;
         // Angles take three picks each, so the fourth pick opens a new angle and the hint asks
         // for its second point.
         m.picks = {1, 2, 3, 4};
       },
       "角度: 2点目をクリック（2点目が頂点。Escでやめる）"},
      {"area",
       [](AppState& a) {
         MeasureTab& m = a.tabs.of<MeasureTab>();
         m.measure_pick_mode = true;
         m.measure_kind = 3;
         // An area has no fixed number of corners, so the hint shows the count so far and how to
         // finish.
         m.picks = {1, 2};
       },
       "面積: 点を順にクリック（2点）。ダブルクリックかEnterで登録、Escでやめる"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh state per row, since the setters only switch things on and would otherwise add up.
    AppState app;
    c.set(app);
    EXPECT_EQ(tool_hint_text(app), c.hint);
    EXPECT_EQ(cursor_readout_text(app), c.hint);  // no point to read out
  }
}

}  // namespace
}  // namespace zelphar
