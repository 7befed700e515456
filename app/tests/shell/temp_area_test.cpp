#include "shell/temp_area.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "os/files.h"
#include "os/folders.h"
#include "os/path_text.h"
#include "os/private_folder.h"
#include "support/temp_dir.h"

namespace zelphar {
namespace fs = std::filesystem;
namespace {

using zos::join_path;

bool exists(const std::string& path) {
  return zos::query_path(path, false).kind != zos::EntryKind::Missing;
}
bool is_link(const std::string& path) {
  return zos::query_path(path, false).kind == zos::EntryKind::Link;
}
void make_folders(const std::string& path) {
  fs::create_directories(zos::fs_path(path));
}
size_t entry_count(const std::string& folder) {
  std::string error;
  return zos::list_folder(folder, error).value_or(std::vector<zos::FolderEntry>{}).size();
}

TEST(TempArea, PreferredAreaOrLocalData) {
  zelphar_test::TempDir dir;
  const std::string local = dir.file("cache/zelphar");
  TempAreaInputs in;
  in.executable_folder = dir.file("exe");
  in.local_data = local;
  in.pid = 4321;
  make_folders(dir.file("exe"));

  const auto area = choose_temp_area(in);
  ASSERT_TRUE(area);
  EXPECT_EQ(*area, join_path(dir.file("exe"), "zelphar_一時"));
  EXPECT_TRUE(zos::is_private_folder(*area));
  EXPECT_EQ(entry_count(*area), 0u);  // the probe is gone

  in.folder_setting = dir.file("chosen");  // the setting wins over the executable folder
  make_folders(*in.folder_setting);
  EXPECT_EQ(choose_temp_area(in), join_path(dir.file("chosen"), "zelphar_一時"));

  zos_test::write_text(dir.file("a_file"), "x");  // cannot hold a folder
  in.folder_setting = dir.file("a_file");
  EXPECT_EQ(choose_temp_area(in), local);
  in.folder_setting = "relative";
  EXPECT_EQ(choose_temp_area(in), local);

  make_folders(dir.file("linked"));
  in.folder_setting = dir.file("linked");
  if (!zos_test::make_link(dir.file("exe"), join_path(dir.file("linked"), "zelphar_一時"), true))
    GTEST_SKIP() << "this system lets the user make no symbolic links";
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
    make_folders(join_path(area, name));
    make_folders(join_path(local, name));
  }
  zos_test::write_text(join_path(join_path(area, "zel_13"), "data.las"), "x");
  zos_test::write_text(join_path(local, "fedcba9876543210"), "a file, not a folder");
  // A link named like a dead process's folder, pointing at something to keep.
  make_folders(dir.file("precious"));
  zos_test::write_text(join_path(dir.file("precious"), "keep"), "x");
  const bool links = zos_test::make_link(dir.file("precious"), join_path(area, "zel_14"), true);

  const std::set<uint32_t> running = {12};
  std::vector<uint32_t> asked;
  remove_stale_folders({area, local}, local, 100, [&](uint32_t pid) {
    asked.push_back(pid);
    return running.count(pid) > 0;
  });
  for (const std::string& root : {area, local}) {
    EXPECT_TRUE(exists(join_path(root, "zel_12"))) << root;   // still running
    EXPECT_FALSE(exists(join_path(root, "zel_13"))) << root;  // gone
    EXPECT_TRUE(exists(join_path(root, "zel_100"))) << root;  // this process
    for (const char* kept : {"zel_abc", "zel_", "zel_99999999999", "other"})
      EXPECT_TRUE(exists(join_path(root, kept))) << root << " " << kept;
  }
  EXPECT_TRUE(exists(join_path(area, "0123456789abcdef")));  // only the local data folder loses these
  EXPECT_FALSE(exists(join_path(local, "0123456789abcdef")));
  EXPECT_TRUE(exists(join_path(local, "fedcba9876543210")));  // a file stays
  if (!links) GTEST_SKIP() << "this system lets the user make no symbolic links";
  EXPECT_TRUE(is_link(join_path(area, "zel_14")));
  EXPECT_TRUE(exists(join_path(dir.file("precious"), "keep")));
  EXPECT_EQ(std::count(asked.begin(), asked.end(), 14u), 0);  // a link is not even considered

  // An area that is itself a link is not looked into.
  make_folders(join_path(dir.file("real"), "zel_13"));
  ASSERT_TRUE(zos_test::make_link(dir.file("real"), dir.file("area_link"), true));
  remove_stale_folders({dir.file("area_link")}, std::nullopt, 100, [](uint32_t) { return false; });
  EXPECT_TRUE(exists(join_path(dir.file("real"), "zel_13")));
}

TEST(TempArea, InsideTestAndLenientCanonicalPaths) {
  zelphar_test::TempDir dir;
  make_folders(dir.file("area"));
  const std::vector<std::string> roots = {dir.file("area")};
  EXPECT_TRUE(is_inside_any(dir.file("area/not/yet/made/out.las"), roots));
  EXPECT_TRUE(is_inside_any(dir.file("area"), roots));
  EXPECT_FALSE(is_inside_any(dir.file("area2/out.las"), roots));
  EXPECT_FALSE(is_inside_any(dir.file("out.las"), roots));
  EXPECT_TRUE(is_inside_any(dir.file("other/../area/x.las"), roots));
  const fs::path tail = fs::path("a") / "b";
  EXPECT_EQ(canonical_path_lenient(join_path(dir.file("area"), "a/b")),
            zos::path_text((fs::canonical(zos::fs_path(dir.file("area"))) / tail).lexically_normal()));
  if (!zos_test::make_link(dir.file("area"), dir.file("via_link"), true))
    GTEST_SKIP() << "this system lets the user make no symbolic links";
  EXPECT_TRUE(is_inside_any(dir.file("via_link/x.las"), roots));  // links resolved
}

TEST(TempArea, DropRemovesOnlyUnchangedRecordedFiles) {
  zelphar_test::TempDir dir;
  const std::string a = join_path(dir.file("zel_1"), "a"), b = join_path(dir.file("zel_1"), "b");
  make_folders(a);
  make_folders(b);
  zos_test::write_text(join_path(a, "same.las"), "12345");
  zos_test::write_text(join_path(b, "changed.las"), "12345");
  zos_test::write_text(dir.file("outside.las"), "keep");
  auto same = record_temp_file(join_path(a, "same.las"));
  auto changed = record_temp_file(join_path(b, "changed.las"));
  ASSERT_TRUE(same && changed);
  zos_test::write_text(join_path(b, "changed.las"), "123456");
  // A link put where a recorded file was: never followed, never deleted.
  TempFileRecord link{join_path(dir.file("zel_1"), "link.las"), 4, std::nullopt};
  const bool links = zos_test::make_link(dir.file("outside.las"), link.path, false);
  EXPECT_FALSE(record_temp_file(link.path));
  cleanup_temp_files({*same, *changed, link});
  EXPECT_FALSE(exists(join_path(a, "same.las")));
  EXPECT_FALSE(exists(a));  // emptied folder removed
  EXPECT_TRUE(exists(join_path(b, "changed.las")));
  EXPECT_EQ(is_link(link.path), links);
  EXPECT_TRUE(exists(dir.file("outside.las")));

  remove_process_folder(dir.file("zel_1"));
  EXPECT_FALSE(exists(dir.file("zel_1")));
  EXPECT_TRUE(exists(dir.file("outside.las")));
  make_folders(dir.file("keep_me"));
  remove_process_folder(dir.file("keep_me"));  // not a per-process folder
  EXPECT_TRUE(exists(dir.file("keep_me")));
  if (!links || !zos_test::make_link(dir.file("keep_me"), dir.file("zel_2"), true))
    GTEST_SKIP() << "this system lets the user make no symbolic links";
  remove_process_folder(dir.file("zel_2"));
  EXPECT_TRUE(is_link(dir.file("zel_2")));
  EXPECT_TRUE(exists(dir.file("keep_me")));
}

}  // namespace
}  // namespace zelphar
