// Starting programs, opening documents and asking about processes, against the recorder
// (record_args.cpp) standing in for the programs the layer starts.

#include "os/spawn.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "os/desktop.h"
#include "os/files.h"
#include "os/folders.h"
#include "os/process.h"
#include "test_dir.h"

#ifndef _WIN32
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace zos {
namespace {

using zos_test::kWindows;

// Arguments that a shell, or careless quoting, would change.
const std::vector<std::string> kHostileArguments = {
    "plain",          "with space",     "",        "quote\"inside", "back\\slash",     "trailing\\",
    "\\\"both\\\\\"", "$(touch pwned)", "a;b|c&d", "%PATH%",        "点群 データ.las", "tab\there",
};

// Gives each test a private folder and tells the recorder through the environment where to write.
// Programs started by the test inherit that variable, so they need no extra argument that would
// disturb the recorded ones.
class Recorder : public testing::Test {
 protected:
  void SetUp() override {
    record_ = dir_.file("record.txt");
    set_environment_variable("ZOS_RECORD_FILE", record_);
  }
  void TearDown() override {
    // These variables belong to the whole test process; a value left behind would change the
    // recorder's behaviour in later tests.
    for (const char* name :
         {"ZOS_RECORD_FILE", "ZOS_FAKE_OUTPUT", "ZOS_FAKE_EXIT", "ZOS_FAKE_REPEAT", "ZOS_FAKE_ERROR"})
      set_environment_variable(name, std::nullopt);
  }
  // The recorder under another name, as the program the layer looks for.
  std::string install_as(const std::string& path) {
    // Copying creates no folders, so the parent must exist first, as for tasklist.exe under
    // System32.
    std::filesystem::create_directories(zos_test::fs_path(parent_folder(path)));
    std::filesystem::copy_file(zos_test::fs_path(zos_test::recorder_path()), zos_test::fs_path(path));
    return path;
  }
  // The lines recorded by a program started without waiting for it.
  std::vector<std::string> wait_for_record(size_t lines_expected) {
    std::vector<std::string> lines;
    // Reads the file anew every 10 ms, at most 1000 times, so it gives up after roughly ten
    // seconds. It then returns what is there, and the caller has to check the count. The count
    // includes the first line, the working folder.
    for (int i = 0; i < 1000 && lines.size() < lines_expected; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      lines = zos_test::recorded_lines(record_);
    }
    return lines;
  }
  zos_test::TempDir dir_;
  std::string record_;
};

TEST(CommandLine, EachArgumentQuotedForTheRuntimesSplitting) {
  struct Case {
    std::string arg, quoted;
  };
  const Case cases[] = {
      {"plain", "plain"},
      {"", "\"\""},
      {"with space", "\"with space\""},
      {"quote\"inside", "\"quote\\\"inside\""},
      {"back\\slash", "back\\slash"},          // no quotes: backslashes stay as they are
      {"dir\\ with\\", "\"dir\\ with\\\\\""},  // doubled before the closing quote
      {"a\\\"b", "\"a\\\\\\\"b\""},            // a backslash before a quote: 2n+1
      {"tab\there", "\"tab\there\""},
  };
  // The program's own path is expected in quotes even when it has no space, unlike the arguments.
  for (const Case& c : cases)
    EXPECT_EQ(windows_command_line("C:\\p.exe", {c.arg}), "\"C:\\p.exe\" " + c.quoted) << c.arg;
  EXPECT_EQ(windows_command_line("C:\\Program Files\\x.exe", {"a", "b"}), "\"C:\\Program Files\\x.exe\" a b");
}

TEST_F(Recorder, ArgumentsArriveOneForOneAndOutputIsCollected) {
  set_environment_variable("ZOS_FAKE_OUTPUT", "出力 line\n");
  set_environment_variable("ZOS_FAKE_EXIT", "3");
  // The limit of 65536 bytes is far above the one line printed, so nothing may be reported as cut.
  const ProgramRun run = run_program(zos_test::recorder_path(), kHostileArguments, 1 << 16);
  ASSERT_TRUE(run.started) << run.error;
  EXPECT_EQ(run.exit_code, 3);
  EXPECT_EQ(run.output, "出力 line\n");
  EXPECT_FALSE(run.output_cut);
  std::vector<std::string> lines = zos_test::recorded_lines(record_);
  ASSERT_FALSE(lines.empty());
  // The first line is the working folder and is skipped. The recorder writes one argument a line,
  // so the empty argument shows as an empty line, and no entry of the list may contain a line
  // break.
  EXPECT_EQ(std::vector<std::string>(lines.begin() + 1, lines.end()), kHostileArguments);
  EXPECT_EQ(query_path(dir_.file("pwned"), false).kind, EntryKind::Missing);
}

TEST_F(Recorder, OutputBeyondTheLimitIsCutButTheProgramStillEnds) {
  set_environment_variable("ZOS_FAKE_OUTPUT", std::string(1000, 'x'));
  // 1000 bytes printed 300 times make 300,000, against a limit of 5000. The pipe has to be drained
  // past the limit, or the child would block while writing and never reach its exit code 0.
  set_environment_variable("ZOS_FAKE_REPEAT", "300");  // more than a pipe holds
  const ProgramRun run = run_program(zos_test::recorder_path(), {}, 5000);
  ASSERT_TRUE(run.started);
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_TRUE(run.output_cut);
  EXPECT_EQ(run.output.size(), 5000u);
}

TEST_F(Recorder, StreamsGoToFilesAndASlowProgramIsStopped) {
  RunOptions options;
  // These settings go to the child alone, as NAME=value, and come on top of the inherited
  // environment: the record file is still found through the variable set in SetUp.
  options.settings = {"ZOS_FAKE_OUTPUT=出力", "ZOS_FAKE_ERROR=エラー", "ZOS_FAKE_EXIT=4"};
  options.output_file = dir_.file("out.txt");
  options.error_file = dir_.file("err.txt");
  const ProgramRun run = run_program_to_files(zos_test::recorder_path(), {"a b"}, options);
  ASSERT_TRUE(run.started) << run.error;
  EXPECT_EQ(run.exit_code, 4);
  EXPECT_EQ(zos_test::read_text(options.output_file), "出力");
  EXPECT_EQ(zos_test::read_text(options.error_file), "エラー");
  EXPECT_EQ(zos_test::recorded_lines(record_).back(), "a b");

  RunOptions slow;
  slow.settings = {"ZOS_FAKE_SLEEP_MS=60000"};
  // The child would sleep for 60 seconds but may run for 300 ms. A stopped program counts as
  // started and has exit code -1. The bound of 30 seconds leaves room for a slow machine and still
  // proves that the sleep was not waited out.
  slow.time_limit = std::chrono::milliseconds(300);
  const auto t0 = std::chrono::steady_clock::now();
  const ProgramRun stopped = run_program_to_files(zos_test::recorder_path(), {}, slow);
  EXPECT_TRUE(stopped.started);
  EXPECT_EQ(stopped.exit_code, -1);
  EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(30));
  EXPECT_FALSE(run_program_to_files(dir_.file(kWindows ? "none.exe" : "none"), {}, {}).started);
}

TEST_F(Recorder, MissingProgramIsNotStarted) {
  const ProgramRun run = run_program(dir_.file(kWindows ? "none.exe" : "none"), {}, 100);
  EXPECT_FALSE(run.started);
  EXPECT_FALSE(run.error.empty());
  EXPECT_FALSE(start_program(dir_.file(kWindows ? "none.exe" : "none"), {}));
  if (kWindows) {
    // A bare name would be looked for in the current folder first.
    EXPECT_FALSE(run_program("os_record_args.exe", {}, 100).started);
  }
}

TEST_F(Recorder, StartedProgramRunsInTheGivenFolder) {
  const std::string work = dir_.file("作業");
  ASSERT_TRUE(std::filesystem::create_directory(zos_test::fs_path(work)));
  ASSERT_TRUE(start_program(zos_test::recorder_path(), {"-I", "launcher.py"}, work));
  // The start does not wait for the program, so the record is polled for three lines: the folder
  // and two arguments.
  const std::vector<std::string> lines = wait_for_record(3);
  ASSERT_EQ(lines.size(), 3u);
  // Compares the folders themselves, because one folder can be spelled in more than one way.
  EXPECT_EQ(std::filesystem::equivalent(zos_test::fs_path(lines[0]), zos_test::fs_path(work)), true)
      << lines[0];
  EXPECT_EQ(lines[1], "-I");
  EXPECT_EQ(lines[2], "launcher.py");
}

TEST_F(Recorder, DesktopOpenerGetsThePathAsItsOneArgument) {
  const std::string target = dir_.file("説明書 $(touch pwned) & x.pdf");
#ifdef _WIN32
  const std::optional<std::string> saved = environment_variable("SystemRoot");
  // The explorer is looked for under SystemRoot, so pointing this at the private folder makes the
  // recorder take its place.
  set_environment_variable("SystemRoot", dir_.path());
  install_as(dir_.file("explorer.exe"));
  EXPECT_FALSE(open_with_desktop("relative\\x.pdf"));  // could pass for a switch of the explorer
  // A quote inside the path would end the quoted argument early, so such a path is refused.
  EXPECT_FALSE(open_with_desktop("C:\\a\"b.pdf"));
  const bool opened = open_with_desktop(target);
  // Put back before the assertions, since a failing ASSERT leaves the test at once and would keep
  // the changed value.
  set_environment_variable("SystemRoot", saved);
#else
  install_as(dir_.file("xdg-open"));
  const std::string saved = environment_variable("PATH").value_or("");
  // The private folder comes first, so the copy is found before an installed xdg-open; the rest of
  // the search path stays usable.
  set_environment_variable("PATH", dir_.path() + ":" + saved);
  const bool opened = open_with_desktop(target);
  set_environment_variable("PATH", saved);
#endif
  ASSERT_TRUE(opened);
  const std::vector<std::string> lines = wait_for_record(2);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[1], target);
  EXPECT_EQ(query_path(dir_.file("pwned"), false).kind, EntryKind::Missing);
}

#ifdef _WIN32
// A child that is running, then ended; its handle stays open so its id is not reused.
struct Child {
  Child() {
    // CreateProcessW may write into the command line it is given, so it needs a buffer of its own
    // and not a constant.
    std::wstring line = widen(windows_command_line(zos_test::recorder_path(), {}));
    STARTUPINFOW si{};
    si.cb = sizeof si;
    set_environment_variable("ZOS_FAKE_SLEEP_MS", "20000");
    started = CreateProcessW(widen(zos_test::recorder_path()).c_str(), line.data(), nullptr, nullptr, FALSE,
                             CREATE_NO_WINDOW, nullptr, nullptr, &si, &pi);
    set_environment_variable("ZOS_FAKE_SLEEP_MS", std::nullopt);
  }
  ~Child() {
    if (!started) return;
    // After end() the process is already gone and this call merely fails; both handles still have
    // to be closed.
    TerminateProcess(pi.hProcess, 0);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
  }
  void end() {
    TerminateProcess(pi.hProcess, 0);
    // TerminateProcess only starts the ending. Without the wait, a question asked right afterwards
    // could still find the process.
    WaitForSingleObject(pi.hProcess, INFINITE);
  }
  PROCESS_INFORMATION pi{};
  BOOL started = FALSE;
};

TEST(ProcessCheck, LiveAndEndedChildThroughTheSystemsTasklist) {
  EXPECT_TRUE(process_may_be_running(current_process_id()));
  EXPECT_FALSE(process_may_be_running(0));
  Child child;
  ASSERT_TRUE(child.started);
  EXPECT_TRUE(process_may_be_running(child.pi.dwProcessId));
  child.end();
  EXPECT_FALSE(process_may_be_running(child.pi.dwProcessId));
}

TEST_F(Recorder, ProcessListingIsAskedWithFixedArgumentsAndDoubtKeeps) {
  // No process has this id (Windows ids are multiples of 4 well below it).
  constexpr uint32_t kGone = 4'000'000'001u;
  const std::optional<std::string> saved = environment_variable("SystemRoot");
  set_environment_variable("SystemRoot", dir_.path());
  // Without the program there is no answer: keep.
  EXPECT_TRUE(process_may_be_running(kGone));
  install_as(join_path(dir_.file("System32"), "tasklist.exe"));
  struct Case {
    std::string output, exit;
    bool running;
  };
  // An id counts as running only if it fills a whole field: 40000000012 begins with 4000000001 but
  // is another process. A message in any language has no such field and means ended, while a
  // failing exit code leaves doubt and so means running.
  const Case cases[] = {
      {"\"zelphar.exe\",\"4000000001\",\"Console\",\"1\",\"80,000 K\"\r\n", "0", true},
      {"情報: 指定された条件に一致するタスクは実行されていません。\r\n", "0", false},
      {"\"x.exe\",\"40000000012\",\"Console\",\"1\",\"1 K\"\r\n", "0",
       false},          // an id that merely begins alike
      {"", "1", true},  // failed: keep
  };
  for (const Case& c : cases) {
    set_environment_variable("ZOS_FAKE_OUTPUT", c.output);
    set_environment_variable("ZOS_FAKE_EXIT", c.exit);
    EXPECT_EQ(process_may_be_running(kGone), c.running) << c.output;
  }
  const std::vector<std::string> lines = zos_test::recorded_lines(record_);
  // Six lines are the working folder and five arguments. The recorder empties the file at each
  // start, so only the last case is seen here.
  ASSERT_EQ(lines.size(), 6u);
  EXPECT_EQ(std::vector<std::string>(lines.begin() + 1, lines.end()),
            (std::vector<std::string>{"/FI", "PID eq 4000000001", "/NH", "/FO", "CSV"}));
  set_environment_variable("SystemRoot", saved);
}
#else
TEST(ProcessCheck, LiveDeadAndImpossibleIds) {
  EXPECT_TRUE(process_may_be_running(current_process_id()));
  EXPECT_TRUE(process_may_be_running(1));  // init: someone else's, still running
  const pid_t child = fork();
  // _exit leaves the forked copy without running exit handlers or flushing output buffers copied
  // from the parent.
  if (child == 0) _exit(0);
  int status = 0;
  waitpid(child, &status, 0);  // reaped: the id is free now
  EXPECT_FALSE(process_may_be_running(static_cast<uint32_t>(child)));
  // Neither id may reach a call such as kill unchecked: there 0 means the caller's own process
  // group, and 4,000,000,000 in a signed 32-bit pid turns into -294,967,296, which also names a
  // group.
  EXPECT_FALSE(process_may_be_running(0));
  EXPECT_FALSE(process_may_be_running(4'000'000'000u));
}
#endif

}  // namespace
}  // namespace zos
