// Export by class from a cloud read whole from its LAS file: the classes share passes over
// the source, and the outcome is the one a class-by-class export gives.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "commands/apply.h"
#include "jobs/save_errors.h"
#include "support/app_fixture.h"
#include "zelphar/las_io.h"
#include "zelphar/save.h"
#include "zelphar/utf8.h"

namespace zelphar {
namespace {

namespace fs = std::filesystem;
using zelphar_test::HomeTest;
using zelphar_test::TestServices;

constexpr int kClasses = 13;  // more than one pass holds

struct SourceApp {
  explicit SourceApp(const fs::path& las) {
    PointCloud c = zelphar_test::line_cloud(kClasses * 3);
    for (size_t i = 0; i < c.size(); ++i) c.classes[i] = static_cast<uint8_t>(1 + i % kClasses);
    EXPECT_TRUE(save_las_from_memory(las, c.origin, c.positions, c.classes, nullptr, nullptr, no_progress()));
    LoadResult<PointCloud> read = load_las(las, 1, load_limits(), no_progress());
    EXPECT_TRUE(read);
    app.work.cloud = std::move(*read);
    app.work.source_path = path_utf8(las);
  }
  void export_classes(const fs::path& folder, std::vector<std::pair<uint8_t, std::string>> classes) {
    start(folder, std::move(classes));
    wait();
  }
  void start(const fs::path& folder, std::vector<std::pair<uint8_t, std::string>> classes) {
    command(
        ExportByClass{ExportRequest{path_utf8(folder), "S", std::move(classes), std::nullopt, false, {}}});
    ASSERT_TRUE(app.jobs.export_files);
  }
  void command(Command c) {
    FrameRequests r;
    apply(app, t.services, r, c);
  }
  void wait() {
    FrameRequests r;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (app.jobs.export_files && std::chrono::steady_clock::now() < deadline) {
      update_before_panels(app, {}, t.services, r);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_FALSE(app.jobs.export_files) << "the job did not answer";
  }
  std::string shown() const { return app.messages.pending_message.value_or(""); }

  AppState app;
  TestServices t;
};

std::vector<uint8_t> classes_in(const fs::path& file) {
  LoadResult<PointCloud> read = load_las(file, 1, load_limits(), no_progress());
  return read ? read->classes : std::vector<uint8_t>{};
}

std::string read_all(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class ExportFromSource : public HomeTest {};

// Every class gets its own file with its points, reclassified ones included; two classes
// of one name and a name already taken count up instead of meeting.
TEST_F(ExportFromSource, EveryClassGetsItsFileAcrossPasses) {
  SourceApp s(utf8_path(home.file("site.las")));
  for (size_t i = 0; i < 3; ++i) s.app.work.cloud->classes[i * kClasses] = 20;  // class 1 becomes 20
  const fs::path out = utf8_path(home.file("out"));
  fs::create_directories(out);
  std::ofstream(out / "S_c3.laz") << "mine";
  std::vector<std::pair<uint8_t, std::string>> items;
  for (int c = 2; c <= kClasses; ++c) items.emplace_back(c, "c" + std::to_string(c));
  items.emplace_back(20, "c2");
  s.export_classes(out, items);

  ASSERT_TRUE(s.shown().starts_with("13 個のファイルに書き出しました")) << s.shown();
  for (int c = 2; c <= kClasses; ++c) {
    const fs::path file = out / (c == 3 ? "S_c3_2.laz" : "S_c" + std::to_string(c) + ".laz");
    SCOPED_TRACE(path_utf8(file));
    EXPECT_EQ(classes_in(file), std::vector<uint8_t>(3, static_cast<uint8_t>(c)));
    EXPECT_NE(s.shown().find("3 点: " + path_utf8(file)), std::string::npos);
  }
  EXPECT_EQ(classes_in(out / "S_c2_2.laz"), std::vector<uint8_t>(3, 20));
  EXPECT_EQ(read_all(out / "S_c3.laz"), "mine");
}

// A class with no points stops the export at its place: the files of the classes before
// it stay, in the same pass or an earlier one, and nothing after it is written.
TEST_F(ExportFromSource, AnEmptyClassStopsTheExportAtItsPlace) {
  SourceApp s(utf8_path(home.file("site.las")));
  const fs::path out = utf8_path(home.file("out"));
  fs::create_directories(out);
  std::vector<std::pair<uint8_t, std::string>> items;
  for (int c = 1; c <= 11; ++c) items.emplace_back(c, "c" + std::to_string(c));
  items.emplace_back(77, "none");
  items.emplace_back(12, "c12");
  s.export_classes(out, items);

  EXPECT_TRUE(s.shown().starts_with(save_error_text(kSaveNothingText))) << s.shown();
  EXPECT_NE(s.shown().find("（11 個）"), std::string::npos) << s.shown();
  size_t files = 0;
  for (const auto& e : fs::directory_iterator(out)) files += e.path().extension() == ".laz";
  EXPECT_EQ(files, 11u);
  EXPECT_FALSE(fs::exists(out / "S_c12.laz"));
  EXPECT_EQ(classes_in(out / "S_c11.laz"), std::vector<uint8_t>(3, 11));
}

// A cancel stops the pass that runs: its files all go, those of the passes before it stay,
// and no temporary file is left.
TEST_F(ExportFromSource, ACancelKeepsTheFilesOfTheEarlierPasses) {
  SourceApp s(utf8_path(home.file("site.las")));
  const fs::path out = utf8_path(home.file("out"));
  fs::create_directories(out);
  // The first pass reports once; the second one's first report waits for the cancel.
  std::promise<void> pressed;
  auto pressed_future = pressed.get_future().share();
  auto reached = std::make_shared<std::promise<void>>();
  std::future<void> second_pass = reached->get_future();
  auto calls = std::make_shared<int>(0);
  s.t.services.open.repaint = [pressed_future, reached, calls]() mutable {
    if (++*calls != 2) return;
    reached->set_value();
    pressed_future.wait();
  };
  std::vector<std::pair<uint8_t, std::string>> items;
  for (int c = 1; c <= kClasses; ++c) items.emplace_back(c, "c" + std::to_string(c));
  s.start(out, items);
  second_pass.wait();
  s.command(CancelJob{JobKind::Export});
  pressed.set_value();
  s.wait();

  EXPECT_TRUE(s.shown().starts_with(save_error_text(kSaveCancelledText))) << s.shown();
  EXPECT_NE(s.shown().find("（10 個）"), std::string::npos) << s.shown();
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(out)) names.push_back(path_utf8(e.path().filename()));
  std::sort(names.begin(), names.end());
  std::vector<std::string> first_pass;
  for (int c = 1; c <= 10; ++c) first_pass.push_back("S_c" + std::to_string(c) + ".laz");
  std::sort(first_pass.begin(), first_pass.end());
  EXPECT_EQ(names, first_pass);
}

}  // namespace
}  // namespace zelphar
