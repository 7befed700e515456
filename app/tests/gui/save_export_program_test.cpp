// Saving the points and exporting them by class as the user meets them: the File page's
// buttons, the export dialog, the file and folder dialogs answered by a fake zenity, and
// the files read back with the core's reader.

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "gui/program_steps.h"
#include "jobs/save_errors.h"
#include "zelphar/las_io.h"
#include "zelphar/save.h"
#include "zelphar/text_format.h"

namespace zelphar {
namespace {

using namespace program_steps;

// Fixture that writes a small two-class cloud to the inherited `las` path before each test. The
// tests hand a list of steps to `run`, whose lambdas fill local variables along the way, and
// compare those and the files on disk once it returns.
class SaveExportProgram : public ProgramRun {
 protected:
  // 300 points: 200 of class 2 (地面) and 100 of class 6 (建物).
  void SetUp() override {
    ProgramRun::SetUp();
    std::vector<Vec3f> p;
    std::vector<uint8_t> c;
    // A grid 20 wide and 15 deep: i = 199 is (19, 9) at height 0 in class 2, and i = 200 starts
    // row 10 at height 5 in class 6.
    for (int i = 0; i < 300; ++i) {
      p.push_back({static_cast<float>(i % 20), static_cast<float>(i / 20), i < 200 ? 0.0f : 5.0f});
      c.push_back(i < 200 ? 2 : 6);
    }
    ASSERT_TRUE(save_las_from_memory(las, {20'000, -100'000, 30}, p, c, nullptr, nullptr, no_progress()));
  }

  // Point count per class of a saved file. A failed load is reported here and gives an empty map,
  // so the caller's comparison fails too instead of reading a missing cloud.
  static std::map<uint8_t, size_t> classes_in(const std::string& path) {
    std::map<uint8_t, size_t> counts;
    LoadResult<PointCloud> cloud = load_las(path, 1, LoadLimits{}, no_progress());
    EXPECT_TRUE(cloud) << path;
    if (cloud)
      for (uint8_t c : cloud->classes) ++counts[c];
    return counts;
  }
};

// Waits until no save or export job is left and a message is pending, then copies its text. `into`
// is held by reference, so the string must outlive the run.
Step wait_message(std::string& into) {
  return until([&into](const AppState& s) {
    if (s.jobs.save || s.jobs.export_files || !s.messages.pending_message) return false;
    into = *s.messages.pending_message;
    return true;
  });
}

// Needed between two waits: a message still pending would satisfy the next `wait_message` at once
// with the old text.
Step close_message() {
  return click("###message_window", "閉じる");
}

TEST_F(SaveExportProgram, SavesAsLazAndRefusesTheSameNameAgain) {
  const std::string out = home.file("site_編集後.laz"), odd = home.file("odd.xyz");
  std::string saved, refused, earlier, odd_saved;
  // The second save sets no new dialog answer, so it meets `out` again. The file's bytes are taken
  // between the two saves, to show that the refusal left them alone.
  run(ToolTab::File,
      {then([&] { answer_dialog_with(out); }), click("##tool_panel", "名前を付けて保存…", "ファイル"),
       wait_message(saved), then([&] { earlier = read_all(out); }), close_message(),
       click("##tool_panel", "名前を付けて保存…", "ファイル"), wait_message(refused), close_message(),
       then([&] { answer_dialog_with(odd); }), click("##tool_panel", "名前を付けて保存…", "ファイル"),
       wait_message(odd_saved)});
  EXPECT_EQ(saved, "保存しました（300 点）: " + out);
  EXPECT_EQ((classes_in(out)), (std::map<uint8_t, size_t>{{2, 200}, {6, 100}}));
  EXPECT_NE(refused.find("同じ名前のファイルが、すでにあります"), std::string::npos) << refused;
  EXPECT_EQ(read_all(out), earlier);
  // An unknown extension is kept and .laz is added after it: odd.xyz becomes odd.xyz.laz, and
  // nothing is written under the bare name.
  EXPECT_EQ(odd_saved, "保存しました（300 点）: " + odd + ".laz");
  EXPECT_EQ((classes_in(odd + ".laz")), (std::map<uint8_t, size_t>{{2, 200}, {6, 100}}));
  EXPECT_FALSE(std::filesystem::exists(odd));
}

TEST_F(SaveExportProgram, ExportsOneFilePerClassBesideATakenName) {
  const std::string taken = home.file("site_地面(2).laz");
  // The temporary stream closes at the end of this statement, so the text is on disk before the
  // program starts exporting.
  std::ofstream(taken) << "not mine to replace";
  std::string message;
  size_t rows = 0;
  run(ToolTab::File,
      {click("##tool_panel", "分類別にエクスポート…", "ファイル"), until([&](const AppState& s) {
         const ExportByClassDialog* d = dialog_as<ExportByClassDialog>(s.dialog);
         // The rows are read only once the dialog is open and its counting has finished.
         if (!d || !d->counted) return false;
         rows = d->rows.size();
         return true;
       }),
       then([&] { answer_dialog_with(home.path()); }), click("分類別にエクスポート", "書き出す…"),
       wait_message(message)});
  EXPECT_EQ(rows, 2u);
  // Just the taken name gets the suffix _2; the building file keeps its plain name.
  const std::string ground = home.file("site_地面(2)_2.laz"), building = home.file("site_建物(6).laz");
  EXPECT_EQ(message, "2 個のファイルに書き出しました（分類ごとに別のファイルです）。\n200 点: " + ground +
                         "\n100 点: " + building + "\n");
  EXPECT_EQ(read_all(taken), "not mine to replace");
  EXPECT_EQ((classes_in(ground)), (std::map<uint8_t, size_t>{{2, 200}}));
  EXPECT_EQ((classes_in(building)), (std::map<uint8_t, size_t>{{6, 100}}));
}

TEST_F(SaveExportProgram, ImportsATextFileThroughTheColumnDialog) {
  const std::string txt = home.file("追加.txt");
  {
    // The inner block closes the stream, so all 50 lines are written before the import reads them.
    // The first column runs from -99990.0 to -99985.1, near the cloud's second origin coordinate,
    // and the second from 20005.0 to 20009.9, near its first.
    std::ofstream out(txt);
    for (int i = 0; i < 50; ++i)
      out << fixed(-99'990.0 + i * 0.1, 3) << " " << fixed(20'005.0 + i * 0.1, 3) << " 31.5\n";
  }
  size_t rows = 0, before = 0, after = 0;
  std::string message;
  run(ToolTab::File,
      {until([&](const AppState& s) {
         before = s.work.cloud->size();
         return true;
       }),
       then([&] { answer_dialog_with(txt); }), click("##tool_panel", "インポート…", "ファイル"),
       click("テキストの列の設定", "開く"), until([&](const AppState& s) {
         const ImportDialog* d = dialog_as<ImportDialog>(s.dialog);
         if (!d) return false;
         rows = d->rows.size();
         return true;
       }),
       click("インポート（点を足す）", "取り込む"), until([&](const AppState& s) {
         // The import counts as done when the dialog has gone and the size differs from `before`;
         // the exact gain of 50 is checked after the run.
         if (s.dialog || !s.work.cloud || s.work.cloud->size() == before) return false;
         after = s.work.cloud->size();
         message = s.messages.operation_message;
         return true;
       })});
  EXPECT_EQ(rows, 1u);
  EXPECT_EQ(after, before + 50);
  EXPECT_FALSE(message.empty());
}

}  // namespace
}  // namespace zelphar
