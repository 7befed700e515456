#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <thread>

#include "os/desktop.h"
#include "os/files.h"
#include "os/folders.h"
#include "os/private_folder.h"
#include "os/process.h"
#include "os/spawn.h"
#include "test_dir.h"

#ifdef _WIN32
#include <aclapi.h>
#else
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace zos {
namespace {

using zos_test::kWindows;

// Lets everyone write into the folder: POSIX mode bits, or an allow entry for Everyone.
std::vector<std::string> open_to_others(const zos_test::TempDir& dir) {
  std::vector<std::string> made;
#ifdef _WIN32
  const std::string shared = dir.file("shared_everyone");
  EXPECT_TRUE(create_private_folder(shared));
  PACL old_dacl = nullptr;
  PSECURITY_DESCRIPTOR sd = nullptr;
  std::wstring w = widen(shared);
  EXPECT_EQ(GetNamedSecurityInfoW(w.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr,
                                  &old_dacl, nullptr, &sd),
            ERROR_SUCCESS);
  BYTE world[SECURITY_MAX_SID_SIZE];
  DWORD size = sizeof world;
  CreateWellKnownSid(WinWorldSid, nullptr, world, &size);
  EXPLICIT_ACCESSW grant{};
  grant.grfAccessPermissions = FILE_GENERIC_WRITE;
  grant.grfAccessMode = GRANT_ACCESS;
  grant.grfInheritance = NO_INHERITANCE;
  grant.Trustee.TrusteeForm = TRUSTEE_IS_SID;
  grant.Trustee.TrusteeType = TRUSTEE_IS_WELL_KNOWN_GROUP;
  grant.Trustee.ptstrName = reinterpret_cast<LPWSTR>(world);
  PACL new_dacl = nullptr;
  EXPECT_EQ(SetEntriesInAclW(1, &grant, old_dacl, &new_dacl), ERROR_SUCCESS);
  EXPECT_EQ(SetNamedSecurityInfoW(w.data(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr,
                                  new_dacl, nullptr),
            ERROR_SUCCESS);
  LocalFree(new_dacl);
  LocalFree(sd);
  made.push_back(shared);
#else
  for (const mode_t mode : {0770, 0707, 0777}) {
    const std::string shared = dir.file("shared_" + std::to_string(mode));
    EXPECT_TRUE(create_private_folder(shared));
    EXPECT_EQ(chmod(shared.c_str(), mode), 0);
    made.push_back(shared);
  }
#endif
  return made;
}

// Work on another thread counts too: the benchmarks set the whole process's time of one
// way against another's.
TEST(ProcessTimes, GrowWithWorkOnAnyThread) {
  const ProcessTimes before = process_times();
  volatile uint64_t sink = 0;
  std::thread worker([&] {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(200);
    while (std::chrono::steady_clock::now() < until) sink = sink + 1;
  });
  worker.join();
  const ProcessTimes after = process_times();
  EXPECT_GE(after.system, before.system);
  EXPECT_GT(after.user + after.system - before.user - before.system, 0.05);
}

TEST(PrivateFolders, CreatedPrivateAndRemovedWithoutFollowingLinks) {
  zos_test::TempDir dir;
  const std::string area = join_path(join_path(dir.file("a"), "b"), "zelphar_一時");
  ASSERT_TRUE(create_private_folder(area));
  EXPECT_TRUE(is_private_folder(area));
  EXPECT_TRUE(is_own_folder(area));
#ifndef _WIN32
  struct stat st {};
  ASSERT_EQ(stat(area.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
#endif
  EXPECT_TRUE(create_private_folder(area));  // already there: fine

  // A file outside, reachable through links inside the folder, survives the removal.
  const std::string outside = dir.file("keep.txt");
  zos_test::write_text(outside, "keep");
  const std::string inner = join_path(area, "zel_1");
  ASSERT_TRUE(create_private_folder(join_path(join_path(inner, "deep"), "er")));
  zos_test::write_text(join_path(inner, "file"), "x");
  const bool links =
      zos_test::make_link(dir.path(), join_path(inner, "link"), true) &&
      zos_test::make_link(outside, join_path(join_path(join_path(inner, "deep"), "er"), "file_link"),
                          false) &&
      zos_test::make_link(dir.path(), join_path(join_path(inner, "deep"), "folder_link"), true);
  EXPECT_TRUE(remove_own_folder_tree(inner));
  EXPECT_EQ(query_path(inner, false).kind, EntryKind::Missing);
  EXPECT_EQ(zos_test::read_text(outside), "keep");
  if (!links) GTEST_SKIP() << "this system lets the user make no symbolic links";

  // A link to a folder is not a folder of ours: neither created through nor removed.
  const std::string link = dir.file("link_area");
  ASSERT_TRUE(zos_test::make_link(area, link, true));
  EXPECT_TRUE(is_symlink(link));
  EXPECT_FALSE(is_own_folder(link));
  EXPECT_FALSE(create_private_folder(link));
  EXPECT_FALSE(remove_own_folder_tree(link));
  EXPECT_EQ(query_path(area, false).kind, EntryKind::Folder);
}

TEST(PrivateFolders, FolderOthersMayWriteIsNeitherUsedNorRemoved) {
  zos_test::TempDir dir;
  for (const std::string& shared : open_to_others(dir)) {
    const std::string theirs = join_path(shared, "theirs");
    zos_test::write_text(theirs, "x");  // could have been put there by anyone
    EXPECT_TRUE(is_own_folder(shared));
    EXPECT_FALSE(is_private_folder(shared)) << shared;
    EXPECT_FALSE(create_private_folder(shared)) << shared;
    EXPECT_FALSE(remove_own_folder_tree(shared)) << shared;
    EXPECT_EQ(query_path(theirs, false).kind, EntryKind::Regular) << shared;
  }
  // A trailing separator names the same folder.
  const std::string mine = dir.file("mine");
  ASSERT_TRUE(create_private_folder(join_path(mine, "sub")));
  EXPECT_TRUE(remove_own_folder_tree(mine + (kWindows ? "\\" : "/")));
  EXPECT_EQ(query_path(mine, false).kind, EntryKind::Missing);
}

TEST(PrivateFolders, UniqueFoldersAreNewAndPrivate) {
  zos_test::TempDir dir;
  const std::optional<std::string> a = create_unique_private_folder(dir.path(), "zip_");
  const std::optional<std::string> b = create_unique_private_folder(dir.path(), "zip_");
  ASSERT_TRUE(a && b);
  EXPECT_NE(*a, *b);
  EXPECT_EQ(parent_folder(*a), dir.path());
  EXPECT_EQ(query_path(*a, false).kind, EntryKind::Folder);
  EXPECT_TRUE(is_private_folder(*a));
  EXPECT_FALSE(create_unique_private_folder(dir.file("missing"), "zip_"));
}

TEST(Folders, CacheAndLocalDataChoice) {
  const std::string l = kWindows ? "C:\\l" : "/l", x = kWindows ? "C:\\x" : "/x",
                    h = kWindows ? "C:\\h" : "/h";
  struct Case {
    std::optional<std::string> local, xdg, home, expected;
  };
  const Case cases[] = {
      {l, x, h, l},
      {std::nullopt, x, h, x},
      {std::nullopt, std::nullopt, h, join_path(h, ".cache")},
      {"rel", "also-rel", h, join_path(h, ".cache")},
      {std::nullopt, std::nullopt, std::nullopt, std::nullopt},
  };
  const std::optional<std::string> saved_home = environment_variable("HOME");
  for (const Case& c : cases) {
    set_environment_variable("LOCALAPPDATA", c.local);
    set_environment_variable("XDG_CACHE_HOME", c.xdg);
    set_environment_variable("HOME", c.home);
    EXPECT_EQ(user_cache_folder(), c.expected);
    EXPECT_EQ(local_app_data_folder(), c.local == l ? c.local : std::nullopt);
  }
  set_environment_variable("HOME", saved_home);
  const auto exe = executable_folder();
  ASSERT_TRUE(exe);
  EXPECT_EQ(query_path(*exe, true).kind, EntryKind::Folder);
  EXPECT_TRUE(is_absolute_path(system_temp_folder()));
  EXPECT_EQ(query_path(system_temp_folder(), true).kind, EntryKind::Folder);

  const std::optional<std::string> saved_root = environment_variable("SystemRoot");
  set_environment_variable("SystemRoot", "Windows");  // relative: not taken
  EXPECT_EQ(system_root_folder(), "C:\\Windows");
  set_environment_variable("SystemRoot", l);
  EXPECT_EQ(system_root_folder(), l);
  set_environment_variable("SystemRoot", saved_root);
  // The account's own folder needs no variable.
  const std::optional<std::string> account = account_cache_folder();
  if (account) {
    EXPECT_TRUE(is_absolute_path(*account));
  }
}

TEST(Environment, ValuesAreUtf8BothWays) {
  ASSERT_TRUE(set_environment_variable("ZOS_TEST_VALUE", "点群 ü"));
  EXPECT_EQ(environment_variable("ZOS_TEST_VALUE"), "点群 ü");
  const std::vector<std::string> entries = environment_entries();
  EXPECT_EQ(std::count(entries.begin(), entries.end(), "ZOS_TEST_VALUE=点群 ü"), 1);
  for (const std::string& e : entries) EXPECT_NE(e.find('='), std::string::npos) << e;
  ASSERT_TRUE(set_environment_variable("ZOS_TEST_VALUE", std::nullopt));
  EXPECT_EQ(environment_variable("ZOS_TEST_VALUE"), std::nullopt);
}

}  // namespace
}  // namespace zos
