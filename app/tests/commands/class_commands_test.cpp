// The class commands as their buttons queue them: the class-settings file they keep, the
// merge of imported points, the display limit and the theme switch.

#include "commands/class_commands.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "commands/apply.h"
#include "commands/merge_import.h"
#include "state/app_state.h"
#include "state/choice_lists.h"
#include "support/app_fixture.h"
#include "zelphar/decimate.h"
#include "zelphar/utf8.h"

namespace zelphar {
namespace {

namespace fs = std::filesystem;
using zelphar_test::line_cloud;
using zelphar_test::TestServices;

std::string read_text(const std::string& path) {
  std::ifstream in(utf8_path(path), std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

class ClassCommandTest : public zelphar_test::HomeTest {
 protected:
  void SetUp() override {
    HomeTest::SetUp();
    source = home.file("survey.las");
    settings = source + ".分類設定.txt";
    app.work.source_path = source;
    app.work.cloud = line_cloud(4);
    app.work.class_counts = {{2, 4}};
    reset_history(app.work.edits, 4);
  }
  void run(const Command& c) {
    FrameRequests r;
    apply(app, t.services, r, c);
  }
  std::string source, settings;
  AppState app;
  TestServices t;
};

TEST_F(ClassCommandTest, RenameWritesOneLineAndResetRemovesTheFile) {
  run(RenameClass{2, "道路\tの面"});
  EXPECT_EQ(read_text(settings), "2\t40\t90\t220\t道路 の面\n");
  run(ResetClass{2});
  EXPECT_FALSE(fs::exists(utf8_path(settings)));
  EXPECT_EQ(app.work.class_table[2].name, default_class_table()[2].name);

  app.session.class_settings_off = true;  // 分類設定ファイルを使わない
  run(RenameClass{2, "x"});
  EXPECT_FALSE(fs::exists(utf8_path(settings)));
}

TEST_F(ClassCommandTest, NewClassIsListedAndDeletingItMovesItsPointsUndoably) {
  run(AddNewClass{});
  EXPECT_EQ(app.work.extra_classes, std::vector<uint8_t>{11});
  EXPECT_EQ(read_text(settings).substr(0, 3), "11\t");
  app.work.cloud->classes = {2, 11, 11, 2};
  app.work.class_counts = {{2, 2}, {11, 2}};
  app.tabs.of<ClipTab>().target_class = 11;
  run(DeleteClass{11, 2});
  EXPECT_EQ(app.work.cloud->classes, (std::vector<uint8_t>{2, 2, 2, 2}));
  EXPECT_EQ(app.messages.operation_message, "分類を削除し、2 点を「地面(2)」へ移しました");
  EXPECT_TRUE(app.work.extra_classes.empty());
  EXPECT_EQ(app.tabs.of<ClipTab>().target_class, 2);
  EXPECT_FALSE(fs::exists(utf8_path(settings)));
  run(Undo{});
  EXPECT_EQ(app.work.cloud->classes, (std::vector<uint8_t>{2, 11, 11, 2}));
  EXPECT_EQ(app.work.class_counts, (std::vector<std::pair<uint8_t, uint64_t>>{{2, 2}, {11, 2}}));
}

TEST_F(ClassCommandTest, MarkedPointsMoveAndTheMaskEmpties) {
  app.work.selection_mask = {1, 0, 1, 0};
  run(ReclassMarked{7});
  EXPECT_EQ(app.work.cloud->classes, (std::vector<uint8_t>{7, 2, 7, 2}));
  EXPECT_EQ(app.messages.operation_message, "無効点 2 点の分類を変えました");
  EXPECT_TRUE(app.work.selection_mask.empty());
}

TEST_F(ClassCommandTest, AllPointsDisplayLimitMeansTheFixedCapAlone) {
  run(SetDisplayLimit{kAllPointsDisplayLimit});
  EXPECT_EQ(app.view.display_point_limit, kMaxDisplayPoints);
  EXPECT_EQ(t.uploads, std::vector<size_t>{4});
  run(SetDisplayLimit{2'000'000});
  EXPECT_EQ(app.view.display_point_limit, 2'000'000u);
}

TEST_F(ClassCommandTest, ThemeSwitchesEvenWhenItsFileCannotBeWritten) {
  std::vector<bool> applied;
  t.services.apply_theme = [&](bool dark) { applied.push_back(dark); };
  t.services.save_theme = [](bool) { return false; };
  run(ToggleTheme{});
  EXPECT_TRUE(app.view.dark_theme);
  EXPECT_EQ(applied, std::vector<bool>{true});
  EXPECT_EQ(app.messages.pending_message, std::string(kThemeNotSavedText));
  t.services.save_theme = [](bool) { return true; };
  app.messages.pending_message.reset();
  run(ToggleTheme{});
  EXPECT_FALSE(app.view.dark_theme);
  EXPECT_FALSE(app.messages.pending_message);
}

// Imported points of classes 2 ("地面(2)", joins) and 6 (a new name: code 11).
ImportMerge two_class_import() {
  ImportMerge m;
  m.path = "/data/extra.txt";
  m.points = line_cloud(3, 2);
  m.points.origin = {1010, 2000, 50};
  m.points.classes = {2, 6, 6};
  m.points.bounds_min = {1005, 1990, 40};
  m.points.bounds_max = {1020, 2003, 45};
  m.rows = {{"地面(2)", true, 2, Rgb{40, 90, 220}}, {"電線", true, 6, Rgb{1, 2, 3}}};
  m.keep_points = true;
  return m;
}

TEST_F(ClassCommandTest, MergeAppendsTheCheckedClassesAndKeepsTheHistoryValid) {
  app.work.cloud->has_colour = true;
  app.work.cloud->colours.assign(4, Rgba{9, 9, 9, 255});
  app.work.cloud->classes[1] = 6;  // the cloud's own class 6 has another name
  edit_classes(app.work.edits, app.work.cloud->classes, std::vector<uint32_t>{0}, 5);
  app.work.class_counts = {{2, 2}, {5, 1}, {6, 1}};
  merge_imported_points(app, t.services.view, two_class_import());

  const PointCloud& c = *app.work.cloud;
  ASSERT_EQ(c.size(), 7u);
  EXPECT_EQ(std::vector<uint8_t>(c.classes.begin() + 4, c.classes.end()), (std::vector<uint8_t>{2, 11, 11}));
  EXPECT_EQ(c.positions[4], (Vec3f{10, 0, 0.5f}));  // shifted by the origins' difference
  EXPECT_EQ(c.colours[6], (Rgba{128, 128, 128, 255}));
  EXPECT_EQ(c.bounds_min.x, 1000);
  EXPECT_EQ(c.bounds_max.x, 1020);
  EXPECT_EQ(c.bounds_min.z, 40);
  EXPECT_EQ(c.source_point_count, 7u);
  EXPECT_EQ(app.work.class_table[11].name, "電線");
  EXPECT_EQ(app.work.extra_classes, std::vector<uint8_t>{11});
  EXPECT_EQ(app.messages.operation_message, "3 点を取り込みました（extra.txt）");
  ASSERT_EQ(app.work.imported_sets.size(), 1u);
  const ImportedSet& set = app.work.imported_sets[0];
  EXPECT_TRUE(set.class_mask[2] && set.class_mask[6] && !set.class_mask[5]);
  EXPECT_EQ(set.point_count, 3u);
  ASSERT_TRUE(set.points);
  EXPECT_EQ(set.points->world[0], (Vec3d{1010, 2000, 50.5}));
  EXPECT_EQ(app.work.class_counts,
            (std::vector<std::pair<uint8_t, uint64_t>>{{2, 3}, {5, 1}, {6, 1}, {11, 2}}));
  EXPECT_NE(read_text(settings).find("11\t1\t2\t3\t電線\n"), std::string::npos);

  // The class edit made before the merge still undoes, on the grown cloud.
  run(Undo{});
  EXPECT_EQ(app.work.cloud->classes[0], 2);
  EXPECT_EQ(app.messages.operation_message, "1 点を元に戻しました");
}

TEST_F(ClassCommandTest, MergeThatRunsOutOfCodesChangesNothing) {
  app.work.cloud->point_format = 3;  // LAS codes up to 31
  for (uint8_t code = 11; code <= 31; ++code)
    if (code != 19) app.work.extra_classes.push_back(code);
  app.work.cloud->classes = {2, 6, 7, 2};  // 6 and 7 have points under other names
  app.work.class_counts = {{2, 2}, {6, 1}, {7, 1}};
  const ClassTable table = app.work.class_table;
  const std::vector<uint8_t> listed = app.work.extra_classes;
  const PointCloud cloud = *app.work.cloud;
  ImportMerge m = two_class_import();
  m.rows.push_back({"もう一つ", true, 7, Rgb{}});
  m.points.classes = {2, 6, 7};
  merge_imported_points(app, t.services.view, m);
  EXPECT_EQ(app.messages.operation_message, kNoFreeImportCodeText);
  EXPECT_TRUE(app.work.class_table == table);
  EXPECT_EQ(app.work.extra_classes, listed);
  EXPECT_EQ(app.work.cloud->classes, cloud.classes);
  EXPECT_EQ(app.work.cloud->positions, cloud.positions);
  EXPECT_TRUE(app.work.imported_sets.empty());

  m.rows[0].checked = m.rows[1].checked = m.rows[2].checked = false;
  merge_imported_points(app, t.services.view, m);
  EXPECT_EQ(app.messages.operation_message, kNothingToImportText);
}

}  // namespace
}  // namespace zelphar
