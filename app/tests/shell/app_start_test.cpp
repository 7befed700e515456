#include "shell/app_start.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "os/folders.h"
#include "state/app_state.h"
#include "support/temp_dir.h"

namespace zelphar {
namespace fs = std::filesystem;
namespace {

class AppStateTest : public testing::Test {
 protected:
  void SetUp() override {
    zos::set_environment_variable("USERPROFILE", std::nullopt);
    zos::set_environment_variable("HOME", home_.path().c_str());
    for (const char* v : {"ZELPHAR_SHOT", "ZELPHAR_HEIGHT", "ZELPHAR_EDL", "ZELPHAR_TAB", "ZELPHAR_FPS",
                          "ZELPHAR_CLIPTEST", "ZELPHAR_AUTOPICK"})
      zos::set_environment_variable(v, std::nullopt);
    in_.arguments = {"zelphar"};
    in_.pid = 100;
    in_.process_may_run = [](uint32_t pid) { return pid == 12; };
  }
  zelphar_test::TempDir home_;
  AppStartInputs in_;
};

TEST_F(AppStateTest, StartValues) {
  AppState app;
  in_.plan = read_self_test_plan();
  fill_app_state(app, in_);
  EXPECT_EQ(app.view.camera.target, (Vec3d{0, 0, 5.5}));
  EXPECT_EQ(app.view.camera.distance, 234.27225034756987);
  EXPECT_EQ(app.view.cloud_box.min, (Vec3d{-60, -60, -4}));
  EXPECT_EQ(app.view.cloud_box.max, (Vec3d{60, 60, 15}));
  EXPECT_EQ(app.work.class_table[255].name, "無効点");
  EXPECT_EQ(app.work.class_table[255].colour, (Rgb{255, 0, 255}));
  EXPECT_EQ(app.work.class_table[2], default_class_table()[2]);
  EXPECT_EQ(app.view.colour_mode, ColourMode::Rgb);
  EXPECT_EQ(app.view.edl_strength, 0);
  EXPECT_EQ(app.tabs.current, ToolTab::View);
  EXPECT_EQ(app.view.display_point_limit, 4'000'000u);
  EXPECT_FALSE(app.session.pending_open_path);
  EXPECT_FALSE(app.work.cloud);
  EXPECT_FALSE(app.jobs.busy());
  EXPECT_FALSE(app.view.dark_theme);
  EXPECT_EQ(app.view.zoom_speed, 2u);

  AppState cpu;
  in_.cpu_adapter = true;
  in_.plan = read_self_test_plan();
  fill_app_state(cpu, in_);
  EXPECT_EQ(cpu.view.display_point_limit, 1'000'000u);
  EXPECT_EQ(cpu.view.display_point_limit_default, 1'000'000u);
}

TEST_F(AppStateTest, SettingsEnvironmentAndArguments) {
  std::ofstream(home_.file(".zelphar_theme")) << "dark";
  std::ofstream(home_.file(".zelphar_view")) << "1 0 1";
  std::ofstream(home_.file(".zelphar_zoom")) << "4 0 1";
  std::ofstream(home_.file(".zelphar_crs")) << "9";
  std::ofstream(home_.file(".zelphar_nolayers")) << "1";
  zos::set_environment_variable("ZELPHAR_SHOT", "/tmp/out.png");
  zos::set_environment_variable("ZELPHAR_HEIGHT", "1");
  zos::set_environment_variable("ZELPHAR_EDL", "1.5");
  zos::set_environment_variable("ZELPHAR_TAB", "edit");
  zos::set_environment_variable("ZELPHAR_FPS",
                                zos_test::kWindows ? "1" : "");  // Windows drops an empty value
  in_.arguments = {"zelphar", "/data/first.las", "/data/second.las"};
  AppState app;
  in_.plan = read_self_test_plan();
  fill_app_state(app, in_);
  EXPECT_TRUE(app.view.dark_theme);
  EXPECT_FALSE(app.view.show_view_buttons);
  EXPECT_EQ(app.view.zoom_speed, 4u);
  EXPECT_EQ(app.view.rot_speed, 0u);
  EXPECT_EQ(app.view.pan_speed, 1u);
  EXPECT_EQ(app.session.plane_zone, 9);
  EXPECT_TRUE(app.session.class_settings_off);
  EXPECT_EQ(app.selftest.plan.shot, "/tmp/out.png");
  EXPECT_EQ(app.view.colour_mode, ColourMode::Height);
  EXPECT_EQ(app.view.edl_strength, 1.5f);
  EXPECT_EQ(app.tabs.current, ToolTab::Clip);
  EXPECT_TRUE(app.selftest.plan.fps);
  EXPECT_EQ(app.session.pending_open_path, "/data/first.las");  // only the first argument

  zos::set_environment_variable("ZELPHAR_EDL", "strong");
  zos::set_environment_variable("ZELPHAR_TAB", "File");
  // Not text; a Windows environment holds text alone, so there the value is missing.
  zos::set_environment_variable("ZELPHAR_SHOT",
                                zos_test::kWindows ? std::nullopt : std::optional<std::string>("\xff\xfe"));
  AppState other;
  in_.plan = read_self_test_plan();
  fill_app_state(other, in_);
  EXPECT_EQ(other.view.edl_strength, 0);
  EXPECT_EQ(other.tabs.current, ToolTab::View);
  EXPECT_FALSE(other.selftest.plan.shot);

  struct TabCase {
    std::optional<std::string_view> text;
    ToolTab tab;
  };
  for (const TabCase& c : std::initializer_list<TabCase>{{"file", ToolTab::File},
                                                         {"filter", ToolTab::Filter},
                                                         {"measure", ToolTab::Measure},
                                                         {"dens", ToolTab::Density},
                                                         {"analysis", ToolTab::Tin},
                                                         {"settings", ToolTab::Settings},
                                                         {"", ToolTab::View},
                                                         {std::nullopt, ToolTab::View}})
    EXPECT_EQ(tool_tab_from(c.text), c.tab);
}

TEST_F(AppStateTest, StaleFoldersAtStartAndCleanUpAtDrop) {
  const std::string area = home_.file("area"), local = home_.file("local");
  for (const char* f : {"zel_12", "zel_13", "zel_100"}) fs::create_directories(area + "/" + f);
  fs::create_directories(local + "/zel_14");
  in_.temp_area = area;
  in_.local_data = local;
  in_.process_folder = area + "/zel_100";
  std::ofstream(area + "/zel_100/extracted.las") << "points";
  std::ofstream(home_.file("users_file.las")) << "mine";
  {
    AppState app;
    in_.plan = read_self_test_plan();
    fill_app_state(app, in_);
    EXPECT_TRUE(fs::exists(area + "/zel_12"));   // its process runs
    EXPECT_FALSE(fs::exists(area + "/zel_13"));  // its process is gone
    EXPECT_FALSE(fs::exists(local + "/zel_14"));
    EXPECT_TRUE(fs::exists(area + "/zel_100"));  // ours
    app.session.temp_files.push_back(*record_temp_file(area + "/zel_100/extracted.las"));
    app.session.temp_files.push_back(*record_temp_file(home_.file("users_file.las")));
    std::ofstream(home_.file("users_file.las"), std::ios::app) << " changed";  // replaced since: it stays
  }
  EXPECT_FALSE(fs::exists(area + "/zel_100"));
  EXPECT_TRUE(fs::exists(home_.file("users_file.las")));
  EXPECT_TRUE(fs::exists(area + "/zel_12"));
}

}  // namespace
}  // namespace zelphar
