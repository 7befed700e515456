// The save and export jobs as their commands start them and the update loop applies
// them; the files written are read back as plain text.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "commands/apply.h"
#include "jobs/save_errors.h"
#include "support/app_fixture.h"
#include "zelphar/txt_save.h"
#include "zelphar/utf8.h"

namespace zelphar {
namespace {

namespace fs = std::filesystem;
using zelphar_test::TempDir;
using zelphar_test::TestServices;

// Binary mode keeps line ends as they were written. A file that cannot be opened reads as an empty
// string.
std::string read_all(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The last column of every line: the class the text writer gives each point.
std::vector<int> classes_in_text(const fs::path& p) {
  std::vector<int> out;
  std::istringstream lines(read_all(p));
  for (std::string line; std::getline(lines, line);) {
    if (line.empty()) continue;
    // Without a space in the line, npos + 1 wraps to 0 and the whole line is parsed; text that is
    // not a number makes stoi throw and fails the test.
    out.push_back(std::stoi(line.substr(line.find_last_of(' ') + 1)));
  }
  return out;
}

// Lists every entry, so a leftover temporary file shows up in the comparison. The iterator's order
// is unspecified, hence the sort.
std::vector<std::string> names_in(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(path_utf8(e.path().filename()));
  std::sort(names.begin(), names.end());
  return names;
}

// One app with a ten-point cloud, its services and an output folder. A test starts a job with
// command(), may cancel it while it is held at a progress report, and then runs
// frames_while_writing() until the result has been applied; messages are checked after that.
struct WriteApp {
  WriteApp() {
    PointCloud c = zelphar_test::line_cloud(10);
    for (size_t i = 0; i < c.size(); ++i) c.classes[i] = i % 3 == 0 ? 5 : 2;  // 4 of class 5, 6 of class 2
    // The classes were changed directly, so the histogram has to be counted again to agree with
    // them.
    c.class_histogram = count_classes(c.classes);
    app.work.cloud = std::move(c);
  }
  void command(Command c) {
    FrameRequests r;
    apply(app, t.services, r, c);
  }
  // Runs update passes until neither job is left in the app state, since a job's answer is taken
  // in by the update and not by the job itself. The deadline turns a stuck job into a failed test.
  // The ASSERT leaves just this helper, so the calling test still goes on to its own checks.
  void frames_while_writing() {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while ((app.jobs.save || app.jobs.export_files) && std::chrono::steady_clock::now() < deadline) {
      FrameRequests r;
      update_before_panels(app, {}, t.services, r);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_FALSE(app.jobs.save || app.jobs.export_files) << "the job did not answer";
  }
  // The job's `report`-th progress report (from 1) waits until the test has pressed 中断.
  std::promise<void> cancel_pressed;
  // Call this before the command that starts the job, and once per WriteApp: a promise hands out
  // its future a single time. The future is shared and the counter sits behind a shared_ptr
  // because a std::function must be copyable, and its copies have to count together.
  void hold_at_report(int report) {
    auto pressed = cancel_pressed.get_future().share();
    auto calls = std::make_shared<std::atomic<int>>(0);
    t.services.open.repaint = [pressed, calls, report] {
      // Equality, not >=: with report = 1 the first call waits and later ones pass straight
      // through.
      if (++*calls == report) pressed.wait();
    };
  }

  AppState app;
  TestServices t;
  TempDir dir;
};

TEST(SaveJob, WritesANewFileAndReportsItsPoints) {
  WriteApp w;
  const fs::path out = utf8_path(w.dir.path()) / utf8_path("点群.txt");
  w.command(SavePointsTo{path_utf8(out), true});
  ASSERT_TRUE(w.app.jobs.save);
  w.frames_while_writing();
  EXPECT_EQ(w.app.messages.status_text, "保存しました（10 点）: " + path_utf8(out));
  EXPECT_EQ(w.app.messages.pending_message, w.app.messages.status_text);
  // Points 0, 3, 6 and 9 are of class 5, and the file keeps the cloud's order.
  EXPECT_EQ(classes_in_text(out), (std::vector<int>{5, 2, 2, 5, 2, 2, 5, 2, 2, 5}));
  // A finished save marks the present class edits as saved.
  EXPECT_EQ(w.app.work.saved_edit_generation, w.app.work.edits.class_generation);
}

TEST(SaveJob, NeverReplacesAndLeavesNoTemporaryFileAfterAFailureOrACancel) {
  // The first run fails on a file that already exists; the second has a free name and is cancelled
  // instead.
  for (const bool cancel : {false, true}) {
    WriteApp w;
    const fs::path out = utf8_path(w.dir.path()) / "out.txt";
    if (!cancel) std::ofstream(out) << "keep";
    if (cancel) w.hold_at_report(1);
    w.command(SavePointsTo{path_utf8(out), true});
    if (cancel) {
      // The cancel is sent while the job is held at its first report and released afterwards. In
      // the other order the ten points could be written before the cancel arrives.
      w.command(CancelJob{JobKind::Save});
      w.cancel_pressed.set_value();
    }
    w.frames_while_writing();
    const std::string text = cancel ? kSaveCancelledText : kSaveDestinationExistsText;
    EXPECT_EQ(w.app.messages.status_text, save_error_text(text)) << cancel;
    if (cancel) {
      // Neither the output nor a temporary file may remain.
      EXPECT_TRUE(names_in(w.dir.path()).empty());
    } else {
      EXPECT_EQ(read_all(out), "keep");
      EXPECT_EQ(names_in(w.dir.path()), std::vector<std::string>{"out.txt"});
    }
  }
}

TEST(ExportJob, NamesCountUpAndEachClassGetsItsPoints) {
  WriteApp w;
  const fs::path dir = utf8_path(w.dir.path());
  std::ofstream(dir / utf8_path("S_地面(2).txt")) << "one";
  std::ofstream(dir / utf8_path("S_地面(2)_2.txt")) << "two";
  // Ground finds its plain name and _2 taken and gets _3; the other class has a free name once its
  // slash and colon have become underscores. The message lists the files in the order of this
  // request.
  ExportRequest r{path_utf8(dir), "S",  {{2, "地面(2)"}, {5, "高い/植生:5"}},
                  std::nullopt,   true, std::nullopt};
  w.command(ExportByClass{r});
  ASSERT_TRUE(w.app.jobs.export_files);
  w.frames_while_writing();
  const fs::path ground = dir / utf8_path("S_地面(2)_3.txt"), high = dir / utf8_path("S_高い_植生_5.txt");
  EXPECT_EQ(w.app.messages.pending_message,
            "2 個のファイルに書き出しました（分類ごとに別のファイルです）。\n6 点: " + path_utf8(ground) +
                "\n4 点: " + path_utf8(high) + "\n");
  EXPECT_EQ(classes_in_text(ground), std::vector<int>(6, 2));
  EXPECT_EQ(classes_in_text(high), std::vector<int>(4, 5));
  EXPECT_EQ(read_all(dir / utf8_path("S_地面(2).txt")), "one");
  EXPECT_EQ(read_all(dir / utf8_path("S_地面(2)_2.txt")), "two");
  // A finished export speaks through the pending message alone, whereas a save fills the status
  // line as well.
  EXPECT_TRUE(w.app.messages.status_text.empty());
}

TEST(ExportJob, AClassWithoutPointsInTheRangeStopsTheExportThere) {
  struct Case {
    const char* name;
    std::vector<std::pair<uint8_t, std::string>> classes;
    std::optional<Region> range;
    std::vector<std::string> files;
  };
  Region first_three;  // points 0..2 lie at x = y = 0..2: classes 5, 2, 2
  first_three.shape = RectangleShape{-0.5, -0.5, 2.5, 2.5};
  // Classes are written in the order given. In the first case 地面 is written, 杭 has no points and
  // stops the export, so 木 gets no file although four points have its class. The expected files
  // are listed in sorted order, as names_in returns them, not in request order.
  const Case cases[] = {
      {"class without points", {{2, "地面"}, {7, "杭"}, {5, "木"}}, std::nullopt, {"S_地面.txt"}},
      {"range keeps part of each class", {{5, "木"}, {2, "地面"}}, first_three, {"S_地面.txt", "S_木.txt"}},
      {"range leaves the first out", {{1, "その他"}}, first_three, {}},
  };
  for (const Case& c : cases) {
    WriteApp w;
    w.command(ExportByClass{ExportRequest{w.dir.path(), "S", c.classes, c.range, true, std::nullopt}});
    w.frames_while_writing();
    // Picks out the second case, the one that runs to its end; the others must report why they
    // stopped.
    if (c.range && c.files.size() == 2) {
      // Class 5 has point 0 in the range, class 2 points 1 and 2: both files, nothing stops.
      EXPECT_EQ(classes_in_text(utf8_path(w.dir.path()) / utf8_path("S_木.txt")), std::vector<int>{5})
          << c.name;
      EXPECT_EQ(classes_in_text(utf8_path(w.dir.path()) / utf8_path("S_地面.txt")), (std::vector<int>{2, 2}))
          << c.name;
    } else {
      // The reason first, then the files already written.
      const std::string shown = w.app.messages.pending_message.value_or("");
      EXPECT_TRUE(shown.starts_with(save_error_text(kSaveNothingText))) << c.name;
      for (const std::string& f : c.files) EXPECT_NE(shown.find(f), std::string::npos) << c.name;
    }
    EXPECT_EQ(names_in(w.dir.path()), c.files) << c.name;
  }
}

TEST(ExportJob, CancelKeepsTheFilesWrittenBeforeAndLeavesNoTemporaryFile) {
  WriteApp w;
  // Once the first file is in place, the second one's first report (at point 0, of
  // class 5) waits for the cancel.
  const fs::path first = utf8_path(w.dir.path()) / utf8_path("S_木.txt");
  // hold_at_report() does not fit here, because the moment to stop depends on the first file being
  // in place and not on a number of reports.
  auto pressed = w.cancel_pressed.get_future().share();
  auto reached = std::make_shared<std::promise<void>>();
  std::future<void> waiting = reached->get_future();
  // The lambda is mutable because it drops its own promise after use: setting it twice would
  // throw, and the empty pointer lets later reports pass without waiting.
  w.t.services.open.repaint = [pressed, first, reached]() mutable {
    if (!reached || !fs::exists(first)) return;
    reached->set_value();
    reached.reset();
    pressed.wait();
  };
  // The same class under two names makes sure that the second file has points to write, so the
  // cancel and not an empty class ends the export.
  w.command(ExportByClass{
      ExportRequest{w.dir.path(), "S", {{5, "木"}, {5, "木・もう一度"}}, std::nullopt, true, std::nullopt}});
  // Waits until the job is held in the second file; a cancel sent earlier could hit the first one
  // and leave nothing to keep.
  waiting.wait();
  w.command(CancelJob{JobKind::Export});
  w.cancel_pressed.set_value();
  w.frames_while_writing();
  const std::string shown = w.app.messages.pending_message.value_or("");
  EXPECT_TRUE(shown.starts_with(save_error_text(kSaveCancelledText))) << shown;
  EXPECT_NE(shown.find("S_木.txt"), std::string::npos) << shown;
  EXPECT_EQ(names_in(w.dir.path()), std::vector<std::string>{"S_木.txt"});
}

}  // namespace
}  // namespace zelphar
