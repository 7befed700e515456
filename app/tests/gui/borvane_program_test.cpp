// The Borvane連携 window as the user meets it: opened from the File tab, its buttons
// clicked through ImGui's input, Borvane started from a fake interpreter, a downloaded
// archive opened, and parcel boundaries laid over the cloud.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "dialogs/borvane_logic.h"
#include "gui/program_steps.h"
#include "os/folders.h"
#include "os/private_folder.h"
#include "overlays/parcels.h"
#include "support/stored_zip.h"
#include "zelphar/plane_zone.h"
#include "zelphar/text_format.h"

namespace zelphar {
namespace {

namespace fs = std::filesystem;

// These tests run the whole program against folders made under the test's own home. The fixture
// writes a LAS cloud around one known point and turns LOCALAPPDATA and TMPDIR to that home, so
// installed data and extracted files stay inside it. Each test hands run a list of steps; the
// waiting steps copy what they need out of the state into locals, and the expectations read those
// locals once run has returned. The derived fixture packs the same cloud into a zip and sets that
// zip as the file dialog's answer.
constexpr double kLon = 139.7599, kLat = 35.6899;  // in cell 13975_3568 of zone 9

class BorvaneWindow : public ProgramRun {
 protected:
  void SetUp() override {
    ProgramRun::SetUp();
    zos::set_environment_variable("LOCALAPPDATA", local);
    zos::set_environment_variable("TMPDIR", temp);
    fs::create_directories(temp);
    std::ofstream(home.file(".zelphar_crs")) << "9";
    // Longitude goes before latitude here, whatever the function's name suggests. The result is in
    // survey order, x north and y east, so the two are swapped when the LAS origin is built.
    // Taking 30 off each puts the point in the middle of a cloud of side 60.
    const auto c = latlon_to_plane(9, kLon, kLat);
    ASSERT_TRUE(c);
    // The cloud's x is east: a LAS file not in the survey order.
    ASSERT_TRUE(write_slope_las(las, 60, {c->y_east - 30, c->x_north - 30, 0}));
  }
  void TearDown() override {
    // Environment variables belong to the process, so a value left here would send later tests to
    // this test's folder.
    zos::set_environment_variable("LOCALAPPDATA", std::nullopt);
    zos::set_environment_variable("TMPDIR", std::nullopt);
    ProgramRun::TearDown();
  }
  // Borvane's data folder with one parcel at the cloud's centre.
  void install_parcels() {
    const std::string cells = zos::join_path(data, "cells");
    fs::create_directories(cells);
    const double s = 0.0001;
    // The file name is the degrees times 100, cut to whole numbers: 139.7599 gives 13975 and
    // 35.6899 gives 3568. The ring has five points, the last repeating the first to close it,
    // which makes one parcel of one line. The stream is a temporary, so the file is complete when
    // the statement ends.
    std::ofstream(zos::join_path(cells, "13975_3568.json"))
        << format_text(R"([{"g":[[[{},{}],[{},{}],[{},{}],[{},{}],[{},{}]]],"p":{"地番":"1"}}])", kLon, kLat,
                       kLon + s, kLat, kLon + s, kLat + s, kLon, kLat + s, kLon, kLat);
  }
  Step open_window() { return click("##tool_panel", "Borvane連携…", "ファイル"); }

  // Declaration order matters: data is built from local, so local has to be initialised first.
  const std::string local = home.file("local");
  const std::string data =
      zos::join_path(zos::join_path(zos::join_path(local, "Programs"), "Borvane"), "public");
  const std::string temp = home.file("tmp");
};

// The import is pressed twice to show that a second one adds a layer and does not replace the
// first. The message is copied on each check until a layer exists, so it keeps the text of the
// first import.
TEST_F(BorvaneWindow, ParcelsAreLaidOverTheCloudAsANewLayer) {
  std::string message;
  install_parcels();
  run(ToolTab::File,
      {open_window(), click(kBorvaneWindowTitle, "筆界を重ねる"), until([&](const AppState& s) {
         message = s.messages.pending_message.value_or("");
         return !s.work.drawing_layers.empty();
       }),
       open_window(), click(kBorvaneWindowTitle, "筆界を重ねる"),
       until([](const AppState& s) { return s.work.drawing_layers.size() == 2; })});
  EXPECT_EQ(message,
            "Borvaneの筆界を重ねました: 1筆（線 "
            "1本）。点群の座標系は9系です（筆界と座標系が違うと、重なりません）");
}

TEST_F(BorvaneWindow, BorvaneStartsOnlyFromFilesNobodyElseMayChange) {
  install_parcels();
  const std::string folder = zos::parent_folder(data);
  const std::string interpreter = zos::join_path(zos::join_path(folder, "python"), "pythonw.exe");
  const std::string launcher = zos::join_path(folder, "launcher.py");
  const std::string record = home.file("borvane.txt");
  fs::create_directories(zos::parent_folder(interpreter));
  // The fake interpreter writes its working folder and then one line for each argument, so the
  // record shows exactly how it was started.
  std::ofstream(interpreter) << "#!/bin/sh\n{ pwd; for a in \"$@\"; do echo \"$a\"; done; } > '" << record
                             << "'\n";
  std::ofstream(launcher) << "print('borvane')\n";
  fs::permissions(interpreter, fs::perms::owner_all);
  // Write permission for others on the launcher alone must be enough for a refusal. The later step
  // removes just that bit, so the second click differs from the first in nothing else.
  fs::permissions(launcher, fs::perms::owner_read | fs::perms::owner_write | fs::perms::others_write);
  std::string refused;
  run(ToolTab::File,
      {open_window(), click(kBorvaneWindowTitle, "Borvaneを開く"), until([&](const AppState& s) {
         refused = s.messages.notice_text.value_or("");
         return !refused.empty();
       }),
       click("読み込めませんでした", "閉じる"),
       then([&] { fs::permissions(launcher, fs::perms::others_write, fs::perm_options::remove); }),
       click(kBorvaneWindowTitle, "Borvaneを開く"),
       until([&](const AppState&) { return read_all(record).find(".py\n") != std::string::npos; })});
  EXPECT_EQ(refused, kBorvaneUnsafeText);
  // The launcher's path is the last argument, which is why the step waits for ".py" with its
  // newline. The -I is Python's isolated mode, which ignores the user's Python environment
  // variables.
  EXPECT_EQ(read_all(record), folder + "\n-I\n" + launcher + "\n");
}

class BorvaneArchive : public BorvaneWindow {
 protected:
  void SetUp() override {
    // The base set-up has to run first, because it writes the LAS file that is packed here.
    BorvaneWindow::SetUp();
    zelphar_test::write_stored_zip(zip, "点群/現場.las", read_all(las));
    answer_dialog_with(zip);
  }
  // The file taken out of the archive is open, from the program's own folder in TMPDIR.
  static bool extracted_open(const AppState& s) {
    const std::string path = s.work.source_path.value_or("");
    // A loaded cloud is not enough, since it could be another file; the path must also lie in the
    // extraction folder and the load job must be over.
    return s.work.cloud && !s.jobs.load && path.find("/tmp/zelphar/zip_") != std::string::npos;
  }
  static bool recorded(const AppState& s, const std::string& path) {
    for (const TempFileRecord& r : s.session.temp_files)
      if (r.path == path) return true;
    return false;
  }

  const std::string zip = home.file("site.zip");
};

TEST_F(BorvaneArchive, TheArchivesCloudOpensAndGoesAtExit) {
  std::string opened;
  bool was_recorded = false, window_closed = false, private_folder = false;
  run(ToolTab::File,
      {open_window(), click(kBorvaneWindowTitle, "ダウンロードしたzipを開く…"), until([&](const AppState& s) {
         if (!extracted_open(s)) return false;
         opened = *s.work.source_path;
         was_recorded = recorded(s, opened);
         window_closed = !s.overlays.borvane.open;
         // This is asked while the program runs, because the folder is expected to be gone
         // afterwards.
         private_folder = zos::is_closed_folder(zos::parent_folder(opened));
         return true;
       })});
  // An empty path does not exist either, so without this stop the two deletion checks below would
  // pass with nothing opened.
  ASSERT_FALSE(opened.empty());
  EXPECT_EQ(fs::path(opened).filename(), "現場.las");
  EXPECT_TRUE(was_recorded);
  EXPECT_TRUE(window_closed);
  EXPECT_TRUE(private_folder) << "made new, for this user alone";
  EXPECT_FALSE(fs::exists(opened)) << "deleted when the program ended";
  EXPECT_FALSE(fs::exists(zos::parent_folder(opened))) << "and its folder with it";
}

}  // namespace
}  // namespace zelphar
