#include "shell/settings.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "os/folders.h"
#include "os/path_text.h"
#include "os/special_files.h"
#include "support/temp_dir.h"
#include "zelphar/utf8.h"

namespace zelphar {
namespace {

TEST(SettingsParsers, ThemeViewSpeedsZoneRoles) {
  EXPECT_TRUE(parse_theme_is_dark(" dark\n"));
  EXPECT_TRUE(parse_theme_is_dark("dark" + std::string(12, ' ')));  // the first 16 of 20 bytes
  EXPECT_FALSE(parse_theme_is_dark("Dark"));
  EXPECT_FALSE(parse_theme_is_dark("darker"));
  EXPECT_FALSE(parse_theme_is_dark(""));

  struct ViewCase {
    const char* text;
    bool a, v, r;
  };
  for (const ViewCase& c : std::initializer_list<ViewCase>{{"0", false, true, true},
                                                           {"0 0 0 0", false, false, false},
                                                           {"00 1", true, true, true},
                                                           {"1 0 1", true, false, true},
                                                           {"", true, true, true}}) {
    const ViewToggles t = parse_view_toggles(c.text);
    EXPECT_EQ(t.axis_arrows, c.a) << c.text;
    EXPECT_EQ(t.view_buttons, c.v) << c.text;
    EXPECT_EQ(t.right_column, c.r) << c.text;
  }

  const MouseSpeeds s = parse_mouse_speeds("4 9 +1 3");
  EXPECT_EQ(s.zoom, 4u);
  EXPECT_EQ(s.rotation, 2u);  // 9 is out of range
  EXPECT_EQ(s.pan, 1u);
  EXPECT_EQ(parse_mouse_speeds("+ - x").zoom, 2u);

  struct ZoneCase {
    const char* text;
    uint8_t zone;
  };
  for (const ZoneCase& c : std::initializer_list<ZoneCase>{
           {"19", 19}, {" +7\n", 7}, {"20", 0}, {"-3", 0}, {"256", 0}, {"abc", 0}, {"", 0}})
    EXPECT_EQ(parse_plane_zone(c.text), c.zone) << c.text;

  EXPECT_EQ(parse_text_column_roles("0,1, 2,7,9"), (std::vector<uint8_t>{0, 1, 7}));
  EXPECT_EQ(parse_text_column_roles(" 3,+4 \n"), (std::vector<uint8_t>{3, 4}));
  EXPECT_EQ(parse_text_column_roles("9,x,"), std::nullopt);

  struct EdgeCase {
    const char* text;
    uint64_t limit;
  };
  for (const EdgeCase& c : std::initializer_list<EdgeCase>{{"500", 1000},
                                                           {"2000", 2000},
                                                           {"+2000", 2000},
                                                           {"5000000", 1'000'000},
                                                           {"abc", 1'000'000},
                                                           {"99999999999999999999999", 1'000'000},
                                                           {nullptr, 1'000'000}})
    EXPECT_EQ(parse_max_edges(c.text), c.limit) << (c.text ? c.text : "unset");
}

class SettingsFiles : public testing::Test {
 protected:
  void SetUp() override {
    zos::set_environment_variable("USERPROFILE", std::nullopt);
    zos::set_environment_variable("HOME", home_.path().c_str());
  }
  void write(const std::string& name, const std::string& text) {
    std::ofstream(home_.file(name), std::ios::binary) << text;
  }
  // Settings writes leave nothing but the settings files themselves.
  void expect_no_temporaries() {
    for (const auto& e : std::filesystem::directory_iterator(home_.path()))
      EXPECT_EQ(path_utf8(e.path().filename()).find(".tmp_"), std::string::npos) << e.path();
  }
  zelphar_test::TempDir home_;
};

TEST_F(SettingsFiles, MissingFilesGiveDefaults) {
  EXPECT_FALSE(load_theme_is_dark());
  const ViewToggles t = load_view_toggles();
  EXPECT_TRUE(t.axis_arrows && t.view_buttons && t.right_column);
  EXPECT_FALSE(nolayers_file_present());
  EXPECT_EQ(load_temp_folder_setting(), std::nullopt);
  EXPECT_EQ(load_mouse_speeds().pan, 2u);
  EXPECT_EQ(load_plane_zone(), 0);
  EXPECT_EQ(load_text_column_roles(), std::nullopt);
}

TEST_F(SettingsFiles, RoundTripsThroughTheWriters) {
  EXPECT_TRUE(save_theme(true));
  EXPECT_TRUE(load_theme_is_dark());
  EXPECT_TRUE(save_theme(false));
  EXPECT_FALSE(load_theme_is_dark());
  EXPECT_TRUE(save_view_toggles({true, false, true}));
  std::ifstream view(home_.file(".zelphar_view"));
  std::string line;
  std::getline(view, line);
  EXPECT_EQ(line, "1 0 1");
  EXPECT_FALSE(load_view_toggles().view_buttons);
  EXPECT_TRUE(save_nolayers(true));
  EXPECT_TRUE(nolayers_file_present());
  EXPECT_TRUE(save_nolayers(false));
  EXPECT_FALSE(nolayers_file_present());
  EXPECT_TRUE(save_nolayers(false));  // nothing there: still a success
  EXPECT_TRUE(save_temp_folder_setting(home_.path()));
  EXPECT_EQ(load_temp_folder_setting(), home_.path());
  EXPECT_TRUE(save_temp_folder_setting(std::nullopt));
  EXPECT_EQ(load_temp_folder_setting(), std::nullopt);
  save_mouse_speeds({4, 0, 3});
  EXPECT_EQ(load_mouse_speeds().zoom, 4u);
  EXPECT_EQ(load_mouse_speeds().rotation, 0u);
  save_plane_zone(9);
  EXPECT_EQ(load_plane_zone(), 9);
  save_text_column_roles({1, 2, 0});
  EXPECT_EQ(load_text_column_roles(), (std::vector<uint8_t>{1, 2, 0}));
  expect_no_temporaries();
}

TEST_F(SettingsFiles, DamagedAndHostileContentsFallBack) {
  write(".zelphar_zoom", std::string(5 * 1024 * 1024, '1'));  // 5 MiB
  EXPECT_EQ(load_mouse_speeds().zoom, 2u);
  write(".zelphar_crs", std::string("\xff\xfe\x00 19", 6));  // not UTF-8
  EXPECT_EQ(load_plane_zone(), 0);
  write(".zelphar_theme", std::string("\xff"
                                      "dark",
                                      5));  // binary before the word
  EXPECT_FALSE(load_theme_is_dark());
  write(".zelphar_view", "\x80\x81 0");
  EXPECT_FALSE(load_view_toggles().view_buttons);  // bad bytes are one piece, "0" the next
  write(".zelphar_tmp", "relative/folder");
  EXPECT_EQ(load_temp_folder_setting(), std::nullopt);
  write(".zelphar_tmp", home_.file("missing"));
  EXPECT_EQ(load_temp_folder_setting(), std::nullopt);
  // A link to a folder is refused as a temporary folder.
  if (zos_test::make_link(home_.path(), home_.file("link"), true)) {
    write(".zelphar_tmp", home_.file("link") + "\n");
    EXPECT_EQ(load_temp_folder_setting(), std::nullopt);
  }
  write(".zelphar_txtroles", "1,2,");
  EXPECT_EQ(load_text_column_roles(), (std::vector<uint8_t>{1, 2}));
}

TEST_F(SettingsFiles, FoldersAndLinksAtTheirPaths) {
  ASSERT_TRUE(std::filesystem::create_directory(zos::fs_path(home_.file(".zelphar_theme"))));
  EXPECT_FALSE(load_theme_is_dark());
  EXPECT_FALSE(save_theme(true));
  EXPECT_TRUE(std::filesystem::is_directory(home_.file(".zelphar_theme")));

  // A link pointing at a file elsewhere: neither read nor written through.
  const std::string target = home_.file("elsewhere");
  std::ofstream(target) << "dark";
  if (!zos_test::make_link(target, home_.file(".zelphar_view"), false))
    GTEST_SKIP() << "this system lets the user make no symbolic links";
  std::ofstream(target, std::ios::trunc) << "0 0 0";
  EXPECT_TRUE(load_view_toggles().axis_arrows);
  EXPECT_FALSE(save_view_toggles({false, false, false}));
  std::ifstream in(target);
  std::string content;
  std::getline(in, content);
  EXPECT_EQ(content, "0 0 0");
  ASSERT_TRUE(zos_test::make_link(target, home_.file(".zelphar_nolayers"), false));
  EXPECT_TRUE(nolayers_file_present());  // presence counts even for a link
  EXPECT_FALSE(save_nolayers(false));
  expect_no_temporaries();
}

TEST_F(SettingsFiles, NoHomeFolder) {
  zos::set_environment_variable("HOME", "not/absolute");
  EXPECT_EQ(home_dir(), std::nullopt);
  EXPECT_EQ(theme_file_path(), std::nullopt);
  EXPECT_FALSE(save_theme(true));
  EXPECT_FALSE(load_theme_is_dark());
  EXPECT_FALSE(save_temp_folder_setting(std::nullopt));
}

TEST(BoundedReader, LimitsAndErrors) {
  zelphar_test::TempDir dir;
  std::ofstream(dir.file("ok.txt")) << "日本語";
  EXPECT_EQ(*read_file_limited(dir.file("ok.txt"), 100), "日本語");
  EXPECT_EQ(read_file_limited(dir.file("ok.txt"), 8).err().text, kFileTooLargeText);
  EXPECT_TRUE(read_file_limited(dir.file("ok.txt"), 9).ok());  // exactly the limit
  EXPECT_FALSE(read_file_limited(dir.file("missing"), 100).ok());
  EXPECT_FALSE(read_file_limited(dir.path(), 100).ok());
  std::string error;
  const std::optional<zos::Fifo> fifo = zos::make_fifo(dir.path(), "fifo", error);
  ASSERT_TRUE(fifo) << error;
  EXPECT_FALSE(read_file_limited(fifo->path(), 100).ok());  // never blocks on a pipe
}

}  // namespace
}  // namespace zelphar
