#include "shell/temp_area.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>

#include "support/temp_dir.h"

namespace zelphar {
namespace fs = std::filesystem;
namespace {

TEST(TempArea, PreferredAreaOrLocalData) {
  zelphar_test::TempDir dir;
  const std::string local = dir.file("cache/zelphar");
  TempAreaInputs in;
  in.executable_folder = dir.file("exe");
  in.local_data = local;
  in.pid = 4321;
  fs::create_directories(dir.file("exe"));

  const auto area = choose_temp_area(in);
  ASSERT_TRUE(area);
  EXPECT_EQ(*area, dir.file("exe/zelphar_一時"));
  struct stat st {};
  ASSERT_EQ(stat(area->c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  EXPECT_EQ(std::distance(fs::directory_iterator(*area), {}), 0);  // the probe is gone

  in.folder_setting = dir.file("chosen");  // the setting wins over the executable folder
  fs::create_directories(*in.folder_setting);
  EXPECT_EQ(choose_temp_area(in), dir.file("chosen/zelphar_一時"));

  std::ofstream(dir.file("a_file")) << "x";  // cannot hold a folder
  in.folder_setting = dir.file("a_file");
  EXPECT_EQ(choose_temp_area(in), local);
  in.folder_setting = "relative";
  EXPECT_EQ(choose_temp_area(in), local);

  fs::create_directories(dir.file("linked"));
  in.folder_setting = dir.file("linked");
  ASSERT_EQ(symlink(dir.file("exe").c_str(), dir.file("linked/zelphar_一時").c_str()), 0);
  EXPECT_EQ(choose_temp_area(in), local);  // a link planted at the area is never used
}

TEST(TempArea, ProcessFolderNames) {
  struct Case {
    const char* name;
    std::optional<uint32_t> id;
  };
  for (const Case& c : std::initializer_list<Case>{{"zel_12", 12u},
                                                   {"zel_+7", 7u},
                                                   {"zel_4294967295", 4294967295u},
                                                   {"zel_99999999999", std::nullopt},
                                                   {"zel_", std::nullopt},
                                                   {"zel_+", std::nullopt},
                                                   {"zel_abc", std::nullopt},
                                                   {"zel_1x", std::nullopt},
                                                   {"zelx12", std::nullopt}})
    EXPECT_EQ(process_folder_id(c.name), c.id) << c.name;
}

TEST(TempArea, StaleFoldersOfDeadProcessesOnly) {
  zelphar_test::TempDir dir;
  const std::string area = dir.file("area"), local = dir.file("local");
  for (const char* name :
       {"zel_12", "zel_13", "zel_100", "zel_abc", "zel_", "zel_99999999999", "0123456789abcdef", "other"}) {
    fs::create_directories(area + "/" + name);
    fs::create_directories(local + "/" + name);
  }
  std::ofstream(area + "/zel_13/data.las") << "x";
  std::ofstream(local + "/0123456789ABCDEF") << "a file, not a folder";
  // A link named like a dead process's folder, pointing at something to keep.
  fs::create_directories(dir.file("precious"));
  std::ofstream(dir.file("precious/keep")) << "x";
  ASSERT_EQ(symlink(dir.file("precious").c_str(), (area + "/zel_14").c_str()), 0);

  const std::set<uint32_t> running = {12};
  std::vector<uint32_t> asked;
  remove_stale_folders({area, local}, local, 100, [&](uint32_t pid) {
    asked.push_back(pid);
    return running.count(pid) > 0;
  });
  for (const std::string& root : {area, local}) {
    EXPECT_TRUE(fs::exists(root + "/zel_12")) << root;   // still running
    EXPECT_FALSE(fs::exists(root + "/zel_13")) << root;  // gone
    EXPECT_TRUE(fs::exists(root + "/zel_100")) << root;  // this process
    for (const char* kept : {"zel_abc", "zel_", "zel_99999999999", "other"})
      EXPECT_TRUE(fs::exists(root + "/" + kept)) << root << " " << kept;
  }
  EXPECT_TRUE(fs::exists(area + "/0123456789abcdef"));  // only the local data folder loses these
  EXPECT_FALSE(fs::exists(local + "/0123456789abcdef"));
  EXPECT_TRUE(fs::exists(local + "/0123456789ABCDEF"));  // a file stays
  EXPECT_TRUE(fs::is_symlink(area + "/zel_14"));
  EXPECT_TRUE(fs::exists(dir.file("precious/keep")));
  EXPECT_EQ(std::count(asked.begin(), asked.end(), 14u), 0);  // a link is not even considered

  // An area that is itself a link is not looked into.
  fs::create_directories(dir.file("real/zel_13"));
  ASSERT_EQ(symlink(dir.file("real").c_str(), dir.file("area_link").c_str()), 0);
  remove_stale_folders({dir.file("area_link")}, std::nullopt, 100, [](uint32_t) { return false; });
  EXPECT_TRUE(fs::exists(dir.file("real/zel_13")));
}

TEST(TempArea, InsideTestAndLenientCanonicalPaths) {
  zelphar_test::TempDir dir;
  fs::create_directories(dir.file("area"));
  const std::vector<std::string> roots = {dir.file("area")};
  EXPECT_TRUE(is_inside_any(dir.file("area/not/yet/made/out.las"), roots));
  EXPECT_TRUE(is_inside_any(dir.file("area"), roots));
  EXPECT_FALSE(is_inside_any(dir.file("area2/out.las"), roots));
  EXPECT_FALSE(is_inside_any(dir.file("out.las"), roots));
  ASSERT_EQ(symlink(dir.file("area").c_str(), dir.file("via_link").c_str()), 0);
  EXPECT_TRUE(is_inside_any(dir.file("via_link/x.las"), roots));  // links resolved
  EXPECT_TRUE(is_inside_any(dir.file("other/../area/x.las"), roots));
  EXPECT_EQ(canonical_path_lenient(dir.file("area/a/b")), fs::canonical(dir.file("area")).string() + "/a/b");
}

TEST(TempArea, DropRemovesOnlyUnchangedRecordedFiles) {
  zelphar_test::TempDir dir;
  fs::create_directories(dir.file("zel_1/a"));
  fs::create_directories(dir.file("zel_1/b"));
  std::ofstream(dir.file("zel_1/a/same.las")) << "12345";
  std::ofstream(dir.file("zel_1/b/changed.las")) << "12345";
  std::ofstream(dir.file("outside.las")) << "keep";
  auto same = record_temp_file(dir.file("zel_1/a/same.las"));
  auto changed = record_temp_file(dir.file("zel_1/b/changed.las"));
  ASSERT_TRUE(same && changed);
  std::ofstream(dir.file("zel_1/b/changed.las"), std::ios::app) << "6";
  // A link put where a recorded file was: never followed, never deleted.
  TempFileRecord link{dir.file("zel_1/link.las"), 4, std::nullopt};
  ASSERT_EQ(symlink(dir.file("outside.las").c_str(), link.path.c_str()), 0);
  EXPECT_FALSE(record_temp_file(link.path));
  cleanup_temp_files({*same, *changed, link});
  EXPECT_FALSE(fs::exists(dir.file("zel_1/a/same.las")));
  EXPECT_FALSE(fs::exists(dir.file("zel_1/a")));  // emptied folder removed
  EXPECT_TRUE(fs::exists(dir.file("zel_1/b/changed.las")));
  EXPECT_TRUE(fs::is_symlink(link.path));
  EXPECT_TRUE(fs::exists(dir.file("outside.las")));

  remove_process_folder(dir.file("zel_1"));
  EXPECT_FALSE(fs::exists(dir.file("zel_1")));
  EXPECT_TRUE(fs::exists(dir.file("outside.las")));
  fs::create_directories(dir.file("keep_me"));
  remove_process_folder(dir.file("keep_me"));  // not a per-process folder
  EXPECT_TRUE(fs::exists(dir.file("keep_me")));
  ASSERT_EQ(symlink(dir.file("keep_me").c_str(), dir.file("zel_2").c_str()), 0);
  remove_process_folder(dir.file("zel_2"));
  EXPECT_TRUE(fs::is_symlink(dir.file("zel_2")));
  EXPECT_TRUE(fs::exists(dir.file("keep_me")));
}

}  // namespace
}  // namespace zelphar
