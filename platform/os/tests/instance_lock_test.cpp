#include "os/instance_lock.h"

#include <gtest/gtest.h>

#include "os/files.h"
#include "os/folders.h"
#include "os/special_files.h"
#include "test_dir.h"

namespace zos {
namespace {

using zos_test::kWindows;

// What a second instance would get.
LockOutcome outcome_elsewhere(const std::string& path) {
  return static_cast<LockOutcome>(
      zos_test::exit_code_elsewhere([&] { return static_cast<int>(try_instance_lock(path).outcome); }));
}

TEST(InstanceLock, SecondInstanceIsRefusedUntilReleased) {
  zos_test::TempDir dir;
  const std::string path = dir.file(".zelphar_lock");
  LockAttempt first = try_instance_lock(path);
  ASSERT_EQ(first.outcome, LockOutcome::Granted);
  EXPECT_TRUE(first.lock.held());
  EXPECT_EQ(outcome_elsewhere(path), LockOutcome::HeldByOther);
  first.lock.release();
  EXPECT_EQ(outcome_elsewhere(path), LockOutcome::Granted);
  const EntryInfo info = query_path(path, false);
  EXPECT_EQ(info.kind, EntryKind::Regular);  // created empty and left in place
  EXPECT_EQ(info.size, 0u);
}

TEST(InstanceLock, ExistingContentIsNotTruncated) {
  zos_test::TempDir dir;
  const std::string path = dir.file(".zelphar_lock");
  zos_test::write_text(path, "keep me");
  LockAttempt a = try_instance_lock(path);
  EXPECT_EQ(a.outcome, LockOutcome::Granted);
  EXPECT_EQ(query_path(path, false).size, 7u);
}

TEST(InstanceLock, LinksFoldersAndPipesGiveNoLock) {
  zos_test::TempDir dir;
  const std::string target = dir.file("elsewhere");
  zos_test::write_text(target, "x");
  std::vector<std::string> refused;
  const std::string folder = dir.file("folder_lock");
  ASSERT_TRUE(create_private_folder(folder));
  refused.push_back(folder);
  const std::string link = dir.file("link_lock");
  const std::string dangling = dir.file("dangling_lock");
  const bool links =
      zos_test::make_link(target, link, false) && zos_test::make_link(dir.file("missing"), dangling, false);
  if (links) {
    refused.push_back(link);
    refused.push_back(dangling);
  }
  std::string error;
  const std::optional<Fifo> fifo = make_fifo(dir.path(), "fifo_lock", error);
  ASSERT_TRUE(fifo) << error;
  refused.push_back(fifo->path());
  for (const std::string& path : refused) {
    LockAttempt a = try_instance_lock(path);
    EXPECT_EQ(a.outcome, LockOutcome::Unavailable) << path;
    EXPECT_FALSE(a.lock.held());
  }
  EXPECT_EQ(query_path(dir.file("missing"), false).kind,
            EntryKind::Missing);  // the dangling link was not followed
  EXPECT_EQ(try_instance_lock(dir.file("no_such_folder/lock")).outcome, LockOutcome::Unavailable);
  if (!links) GTEST_SKIP() << "this system lets the user make no symbolic links";
}

// Absolute on the system the tests run on.
std::string abs_path(const std::string& tail) {
  return (kWindows ? "C:\\" : "/") + tail;
}

TEST(HomeFolder, UserProfileThenHomeAbsoluteOnly) {
  struct Case {
    std::optional<std::string> userprofile, home, expected;
  };
  const std::string a = abs_path("users\\a"), b = abs_path("home\\b");
  const Case cases[] = {
      {a, b, a},
      {std::nullopt, b, b},
      {"relative", b, std::nullopt},  // no fall back to HOME
      {std::nullopt, "home/b", std::nullopt},
      {std::nullopt, std::nullopt, std::nullopt},
      {std::nullopt, "", std::nullopt},
  };
  for (const Case& c : cases) {
    set_environment_variable("USERPROFILE", c.userprofile);
    set_environment_variable("HOME", c.home);
    EXPECT_EQ(home_folder(), c.expected) << c.userprofile.value_or("-") << " " << c.home.value_or("-");
  }
}

TEST(Paths, JoinParentAndAbsolute) {
  const char sep = kWindows ? '\\' : '/';
  EXPECT_EQ(join_path("/a", "b"), std::string("/a") + sep + "b");
  EXPECT_EQ(join_path("/", "b"), "/b");
  EXPECT_EQ(parent_folder("/a/b"), "/a");
  EXPECT_EQ(parent_folder("/a/b/"), "/a");
  EXPECT_EQ(parent_folder("/a"), "/");
  EXPECT_EQ(parent_folder("name"), "");
  EXPECT_TRUE(is_absolute_path(abs_path("x")));
  EXPECT_FALSE(is_absolute_path("x/y"));
  EXPECT_FALSE(is_absolute_path(""));
  if (kWindows) {
    EXPECT_EQ(parent_folder("C:\\a\\b"), "C:\\a");
    EXPECT_EQ(parent_folder("C:\\a"), "C:\\");
    EXPECT_EQ(parent_folder("C:/a/b"), "C:/a");
    EXPECT_TRUE(is_absolute_path("\\\\server\\share\\x"));
    EXPECT_TRUE(is_absolute_path("d:/x"));
    EXPECT_FALSE(is_absolute_path("C:x"));  // relative to the drive's current folder
    EXPECT_FALSE(is_absolute_path("\\x"));  // relative to the current drive
    EXPECT_FALSE(is_absolute_path("/x"));
  } else {
    EXPECT_FALSE(is_absolute_path("C:\\x"));
  }
}

}  // namespace
}  // namespace zos
