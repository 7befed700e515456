// Folders made new under a guessable name, and the check on a program before it is
// started on the user's behalf.

#include <gtest/gtest.h>

#include <filesystem>

#include "os/private_folder.h"
#include "test_dir.h"

#ifndef _WIN32
#include <unistd.h>
#endif

namespace {

using namespace zos;
using namespace zos_test;
namespace fs = std::filesystem;

// One name is claimed once, then each further call meets a name that is taken or has no parent
// folder, and must return false.
TEST(NewPrivateFolder, OnlyANameNobodyHoldsYetIsTaken) {
  TempDir dir;
  const std::string folder = dir.file("zip_1700000000000");
  ASSERT_TRUE(create_new_private_folder(folder));
  EXPECT_TRUE(is_closed_folder(folder));
  EXPECT_FALSE(create_new_private_folder(folder)) << "an existing folder is not taken over";
  EXPECT_FALSE(create_new_private_folder(join_path(dir.file("missing"), "zip_1"))) << "no parents are made";

  write_text(dir.file("a_file"), "x");
  EXPECT_FALSE(create_new_private_folder(dir.file("a_file")));

  // The link leads to a real, existing folder, so a check that followed links would find a
  // directory here; the refusal has to come from the name itself.
  const std::string target = dir.file("prepared");
  fs::create_directory(fs_path(target));
  // The skip leaves the test at once, so the checks that need no link come before it.
  if (!make_link(target, dir.file("zip_2"), true))
    GTEST_SKIP() << "this system lets the user make no symbolic links";
  EXPECT_FALSE(create_new_private_folder(dir.file("zip_2"))) << "a link prepared at the name is refused";
  EXPECT_TRUE(is_symlink(dir.file("zip_2")));
}

TEST(TrustedProgramFile, RegularFilesOfOursThatNobodyElseMayWrite) {
  TempDir dir;
  const std::string program = dir.file("pythonw.exe");
  write_text(program, "#!/bin/sh\n");
  // Without an option this replaces the whole mode, giving 0744 whatever the umask was.
  fs::permissions(fs_path(program), fs::perms::owner_all | fs::perms::group_read | fs::perms::others_read);
  EXPECT_TRUE(is_trusted_program_file(program));
  EXPECT_FALSE(is_trusted_program_file(dir.file("missing")));
  fs::create_directory(fs_path(dir.file("launcher.py")));
  EXPECT_FALSE(is_trusted_program_file(dir.file("launcher.py"))) << "a folder is no program";

  // The result is kept instead of skipping, so the permission checks below also run where links
  // cannot be made.
  const bool linked = make_link(program, dir.file("link.exe"), false);
  if (linked) {
    EXPECT_TRUE(is_trusted_program_file(dir.file("link.exe"))) << "a link to a good file counts";
  }
#ifndef _WIN32
  // Each pass adds one bit to 0744 and takes it away again: first 0764, then 0746, so either bit
  // alone must cause the refusal.
  for (fs::perms writable : {fs::perms::group_write, fs::perms::others_write}) {
    fs::permissions(fs_path(program), writable, fs::perm_options::add);
    EXPECT_FALSE(is_trusted_program_file(program)) << static_cast<int>(writable);
    if (linked) {
      EXPECT_FALSE(is_trusted_program_file(dir.file("link.exe")));
    }
    fs::permissions(fs_path(program), writable, fs::perm_options::remove);
  }
  EXPECT_TRUE(is_trusted_program_file(program));
  if (::getuid() == 0) {
    // Only root can hand a file to another user; that user could change it at will.
    ASSERT_EQ(::chown(program.c_str(), 12345, 12345), 0);
    // The mode is back at 0744 and was accepted just above, so only the changed owner can explain
    // this refusal.
    EXPECT_FALSE(is_trusted_program_file(program));
  }
#endif
}

}  // namespace
