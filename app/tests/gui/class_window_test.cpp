// The class list and the undo keys as the user meets them: input through the GUI's own
// input, the result read back from the cloud and from the file beside it.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "commands/apply.h"
#include "gui_driver.h"
#include "os/folders.h"
#include "support/temp_dir.h"

namespace zelphar {
namespace {

namespace fs = std::filesystem;

// A driver runs the program frame by frame inside the test, with its home and a copied LAS file in
// a temporary folder. Each test sends keys and clicks through the driver, then reads the
// application state directly, with no step list in between. This helper returns the whole file as
// bytes, or an empty string if it cannot be opened.
std::string read_text(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

class ClassWindowTest : public testing::Test {
 protected:
  void SetUp() override {
    zos::set_environment_variable("HOME", home.path().c_str());
    std::ofstream(home.file(".zelphar_tmp")) << home.path();
    las = home.file("scan.las");
    // The program writes its class settings beside the cloud, so it gets a copy and the shared
    // test data stays unchanged.
    fs::copy_file(std::string(ZELPHAR_TESTDATA_DIR) + "/las/laspy/simple.las", las);
    SelfTestPlan plan;
    plan.direct_load = true;  // no coordinate-system question before the load
    driver = std::make_unique<zelphar_test::GuiDriver>(std::vector<std::string>{"zelphar", las}, plan);
    ASSERT_TRUE(driver->app());
    ASSERT_TRUE(driver->frames_until([&] { return driver->state().work.cloud.has_value(); }));
    driver->frames(3);
  }
  // The program is ended while its temporary home still exists.
  void TearDown() override { driver.reset(); }
  zelphar_test::TempDir home;
  std::string las;
  std::unique_ptr<zelphar_test::GuiDriver> driver;
};

TEST_F(ClassWindowTest, RenamingAClassInTheListWritesTheFileBesideTheCloud) {
  // The class code 2 is part of the id, since every row's field has the same label.
  const ImGuiID field = zelphar_test::GuiDriver::widget_id("##class_panel", {2}, "##name");
  const auto at = driver->find(field, "##class_panel");
  ASSERT_TRUE(at) << "no name field for class 2";
  driver->click(*at);
  driver->key(zelphar_test::kKeyA, true);  // select the whole name
  driver->type("道路");
  driver->key(zelphar_test::kKeyEnter);
  EXPECT_EQ(driver->state().work.class_table[2].name, "道路");
  // Only the renamed class gets a line, although the cloud also holds points of class 1.
  EXPECT_EQ(read_text(las + ".分類設定.txt"), "2\t40\t90\t220\t道路\n");
}

TEST_F(ClassWindowTest, CtrlZUndoesACommandsClassMoveAndCtrlShiftZRedoesIt) {
  AppState& app = driver->state();
  FrameRequests r;
  // The command is applied directly, so only the undo keys go through the GUI. It moves all 276
  // points of class 2 to class 7.
  apply(app, driver->app()->services, r, DeleteClass{2, 7});
  ASSERT_EQ(app.work.cloud->class_histogram[2], 0u);
  driver->move(ImVec2(600, 400));
  driver->key(zelphar_test::kKeyZ, true);
  EXPECT_EQ(app.work.cloud->class_histogram[2], 276u);
  EXPECT_EQ(app.work.cloud->class_histogram[7], 0u);
  EXPECT_EQ(app.messages.operation_message, "276 点を元に戻しました");
  driver->key(zelphar_test::kKeyZ, true);  // nothing left: swallowed, nothing said
  EXPECT_EQ(app.messages.operation_message, "276 点を元に戻しました");
  // Redo still works after the extra Ctrl+Z, so an undo with nothing to do must leave the redo
  // history alone.
  driver->key(zelphar_test::kKeyZ, true, true);
  EXPECT_EQ(app.work.cloud->class_histogram[7], 276u);
  EXPECT_EQ(app.messages.operation_message, "276 点をやり直しました");
  // The list leaves out classes without points: class 2 is absent, not present with a count of 0.
  EXPECT_EQ(app.work.class_counts, (std::vector<std::pair<uint8_t, uint64_t>>{{1, 789}, {7, 276}}));
}

}  // namespace
}  // namespace zelphar
