// Starting Borvane only from files nobody else may change, and the archive's output
// folder made new and private in the shared temporary folder.

#include "dialogs/borvane_logic.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "jobs/archive_job.h"
#include "os/folders.h"
#include "os/path_text.h"
#include "os/private_folder.h"
#include "shell/update_services.h"
#include "state/app_state.h"
#include "support/stored_zip.h"
#include "support/temp_dir.h"

namespace zelphar {
namespace {

namespace fs = std::filesystem;
using fs::perms;

#ifndef _WIN32  // for the launch tests, which run on POSIX only
// Launches Borvane from a made-up program folder, makes output folders for archives and follows an
// extraction until its file is deleted. The launch fixture puts a shell script where the
// interpreter belongs; the script records how it was called, and the launch tests read that record
// or check that it never appears. The folder test reuses one timestamp to force a name clash, then
// offers parents that must be refused. The extraction test destroys its AppState on purpose,
// because the deletion it checks happens only then.
std::string read_when_written(const std::string& path) {
  // At most 1000 tries of 10 ms, about ten seconds; after that the empty result makes the caller's
  // comparison fail instead of hanging the test.
  for (int i = 0; i < 1000; ++i) {
    std::ifstream in(zos::fs_path(path));
    std::string text{std::istreambuf_iterator<char>(in), {}};
    // The script runs beside the test, so a read can catch the file half written. Only END
    // followed by the closing newline shows that the last echo is through.
    if (!text.empty() && text.back() == '\n' && text.find("END") != std::string::npos) return text;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return {};
}
#endif

// Without write_launcher the folder holds the interpreter alone, which is the starting point of
// the missing-launcher checks.
class BorvaneLaunch : public testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(zos::fs_path(folder) / "python");
    // Records its working folder and arguments, one a line.
    std::ofstream(zos::fs_path(interpreter))
        << "#!/bin/sh\n{ pwd; for a in \"$@\"; do echo \"$a\"; done; echo END; } > '" << record << "'\n";
    // Mode 0744: the owner may run the script and nobody else may write to it, so a refusal in a
    // test comes from what that test changed.
    fs::permissions(zos::fs_path(interpreter), perms::owner_all | perms::group_read | perms::others_read);
  }
  void write_launcher() {
    std::ofstream(zos::fs_path(launcher)) << "print('borvane')\n";
    fs::permissions(zos::fs_path(launcher), perms::owner_read | perms::owner_write | perms::group_read);
  }

  // Must stay the first member: the paths below are initialised from it in order of declaration,
  // and the folder has to exist before SetUp writes into it.
  zelphar_test::TempDir local;
  const std::string folder = zos::join_path(zos::join_path(local.path(), "Programs"), "Borvane");
  const std::string interpreter = zos::join_path(zos::join_path(folder, "python"), "pythonw.exe");
  const std::string launcher = zos::join_path(folder, "launcher.py");
  // This path lands between single quotes in the shell script, so it must not contain a single
  // quote itself.
  const std::string record = local.file("record.txt");
};

TEST_F(BorvaneLaunch, MissingPiecesAreNamedAndNothingStarts) {
  EXPECT_EQ(launch_borvane(std::nullopt), kNoLocalAppDataText);
  EXPECT_EQ(launch_borvane(local.path()), kBorvaneMissingText) << "the launcher is missing";
  fs::create_directory(zos::fs_path(launcher));
  EXPECT_EQ(launch_borvane(local.path()), kBorvaneMissingText) << "a folder is no launcher";
  // A wrongly started script would write its record a moment later, so the check for its absence
  // waits 100 ms first.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_FALSE(fs::exists(zos::fs_path(record)));
}

#ifndef _WIN32
TEST_F(BorvaneLaunch, StartsTheInterpreterWithFixedArgumentsInItsFolder) {
  const std::string real = local.file("launcher-real.py");
  std::ofstream(zos::fs_path(real)) << "print('borvane')\n";
  fs::permissions(zos::fs_path(real), perms::owner_read | perms::owner_write);
  fs::create_symlink(zos::fs_path(real), zos::fs_path(launcher));  // a link to a regular file counts
  EXPECT_EQ(launch_borvane(local.path()), std::nullopt);
  // The order follows the script: working folder first, then one line per argument. Python's -I
  // switch must come before the launcher's path, or Python would hand it to the launcher as an
  // argument.
  EXPECT_EQ(read_when_written(record), folder + "\n-I\n" + launcher + "\nEND\n");
}

TEST_F(BorvaneLaunch, FilesOthersMayChangeAreNotStarted) {
  write_launcher();
  // Two files times two permission bits make four cases. Each bit is taken away again before the
  // next, so exactly one thing is wrong at a time.
  for (const std::string& file : {interpreter, launcher}) {
    for (perms writable : {perms::group_write, perms::others_write}) {
      fs::permissions(zos::fs_path(file), writable, fs::perm_options::add);
      EXPECT_EQ(launch_borvane(local.path()), kBorvaneUnsafeText) << file;
      fs::permissions(zos::fs_path(file), writable, fs::perm_options::remove);
    }
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_FALSE(fs::exists(zos::fs_path(record)));
  // With mode 0600 nobody else can write the interpreter, so the permission check passes and the
  // failure comes from the start itself.
  fs::permissions(zos::fs_path(interpreter), perms::owner_read | perms::owner_write,
                  fs::perm_options::replace);
  // An unexpected success gives nullopt, which value_or turns into an empty text that lacks the
  // prefix and fails here.
  EXPECT_EQ(launch_borvane(local.path()).value_or("").rfind("Borvaneを起動できませんでした: ", 0), 0u)
      << "a file that cannot be run gives the system's reason";
}
#endif

TEST(ZipOutputFolder, NewPrivateAndNeverOnePreparedByAnother) {
  zelphar_test::TempDir temp;
  const Result<std::string> first = make_zip_output_folder(temp.path(), 1700000000123);
  ASSERT_TRUE(first) << first.err().text;
  const std::string parent = zos::join_path(temp.path(), "zelphar");
  EXPECT_EQ(*first, zos::join_path(parent, "zip_1700000000123"));
  EXPECT_TRUE(zos::is_closed_folder(*first));
  EXPECT_TRUE(zos::is_private_folder(parent));
  // The same millisecond again: the taken name is left alone.
  const Result<std::string> second = make_zip_output_folder(temp.path(), 1700000000123);
  ASSERT_TRUE(second);
  EXPECT_EQ(*second, zos::join_path(parent, "zip_1700000000124"));

#ifndef _WIN32
  // A "zelphar" folder that others may write into, or a link in its place, is refused.
  zelphar_test::TempDir shared;
  const fs::path open_parent = zos::fs_path(shared.path()) / "zelphar";
  fs::create_directory(open_parent);
  // Set after creation, because the process's umask would otherwise take write bits away and leave
  // the folder less open than the test needs.
  fs::permissions(open_parent, perms::all);
  EXPECT_FALSE(make_zip_output_folder(shared.path(), 1));
  EXPECT_TRUE(fs::is_empty(open_parent));
  zelphar_test::TempDir linked;
  fs::create_directory_symlink(open_parent, zos::fs_path(linked.path()) / "zelphar");
  EXPECT_FALSE(make_zip_output_folder(linked.path(), 1));
  EXPECT_TRUE(fs::is_empty(open_parent));
#endif
}

// The window polls for the result only while it is open; the file taken out must still
// be deleted at exit when the window was closed meanwhile, or the program ended first.
TEST(ZipResult, AnExtractionEndingWhileTheWindowIsClosedIsRecordedAndWaitsForIt) {
  zelphar_test::TempDir dir;
  const std::string zip = dir.file("download.zip");
  zelphar_test::write_stored_zip(zip, "site.las", "LASF" + std::string(4096, 'x'));
  // Declared outside the blocks so that the path is still known once the AppState has been
  // destroyed.
  std::string extracted;
  {
    AppState app;
    UpdateServices services;
    FrameRequests requests;
    const Result<std::string> folder = make_zip_output_folder(dir.path(), 1);
    ASSERT_TRUE(folder);
    ASSERT_TRUE(start_zip_extract_job(app, zip, *folder));
    app.messages.tool_message = kZipExtractingText;
    for (int i = 0; i < 5000 && !app.overlays.borvane.zip_result; ++i) {
      poll_zip_job(app, services, requests);
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ASSERT_TRUE(app.overlays.borvane.zip_result);
    ASSERT_TRUE(*app.overlays.borvane.zip_result) << app.overlays.borvane.zip_result->err().text;
    // The first star opens the optional that holds the result, the second the Result that holds
    // the path.
    extracted = **app.overlays.borvane.zip_result;
    ASSERT_EQ(app.session.temp_files.size(), 1u) << "recorded at once, with the window closed";
    EXPECT_EQ(app.session.temp_files[0].path, extracted);
    EXPECT_TRUE(app.messages.tool_message.empty());
    EXPECT_FALSE(app.work.source_path) << "nothing opens without the window";

    app.overlays.borvane.open = true;
    take_zip_result_for_window(app, services);
    EXPECT_FALSE(app.overlays.borvane.open) << "a delivered file closes the window";
    EXPECT_FALSE(app.overlays.borvane.zip_result);
    // The extracted bytes carry only the LASF signature and filler, so the open may end as a
    // running load, a dialog or a notice; one of them is enough.
    EXPECT_TRUE(app.jobs.load || app.dialog || app.messages.notice_text) << "and goes to the open dispatcher";
  }
  EXPECT_FALSE(fs::exists(zos::fs_path(extracted)));

  // A result nobody polled before the end is recorded as the jobs stop.
  {
    AppState app;
    const Result<std::string> folder = make_zip_output_folder(dir.path(), 2);
    ASSERT_TRUE(folder);
    ASSERT_TRUE(start_zip_extract_job(app, zip, *folder));
    // Waits for the thread only and does not poll, so the finished result is still uncollected
    // when app goes out of scope.
    for (int i = 0; i < 5000 && app.jobs.threads.running() > 0; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    extracted = zos::join_path(*folder, "site.las");
    EXPECT_TRUE(fs::exists(zos::fs_path(extracted)));
  }
  EXPECT_FALSE(fs::exists(zos::fs_path(extracted)));
}

}  // namespace
}  // namespace zelphar
