#pragma once
// Starting other programs, never through a shell: every argument reaches the program
// as exactly one argument, whatever characters it holds. On Windows the program gets no
// console window (CREATE_NO_WINDOW) and must be named by its full path; on POSIX a bare
// name is looked up on PATH.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace zos {

struct ProgramRun {
  bool started = false;     // false: it could not be started, `error` says why
  int exit_code = -1;       // its exit status; -1 when it did not end by itself
  std::string output;       // its standard output, up to the limit
  bool output_cut = false;  // it wrote more than the limit
  std::string error;
};

// Runs the program to its end and collects its standard output. `settings` are
// "NAME=value" entries the child sees in place of this process's own values of those names.
ProgramRun run_program(const std::string& program, const std::vector<std::string>& arguments,
                       size_t max_output_bytes, const std::vector<std::string>& settings = {});

struct RunOptions {
  std::vector<std::string> settings;  // as for run_program
  std::string output_file;            // its standard output goes here (created or emptied); empty: nowhere
  std::string error_file;             // the same for its standard error
  std::chrono::milliseconds time_limit{0};  // stopped after this long (exit_code -1); 0: no limit
};

// Runs the program to its end (or the time limit) with its output streams in files:
// start_child, then ChildProgram::wait.
ProgramRun run_program_to_files(const std::string& program, const std::vector<std::string>& arguments,
                                const RunOptions& options);

// Starts the program and returns at once; nobody waits for it. With a working folder
// the program starts in it.
bool start_program(const std::string& program, const std::vector<std::string>& arguments,
                   const std::string& working_folder = {});
// The same, with the system's text for why it could not be started in `error`.
bool start_program(const std::string& program, const std::vector<std::string>& arguments,
                   const std::string& working_folder, std::string& error);

// A started program that this process waits for or stops; one not waited for is
// stopped and waited for when dropped.
class ChildProgram {
 public:
  ChildProgram(uint32_t id, intptr_t handle) : id_(id), handle_(handle) {}
  ChildProgram(ChildProgram&& other) noexcept;
  ChildProgram& operator=(ChildProgram&&) = delete;
  ChildProgram(const ChildProgram&) = delete;
  ChildProgram& operator=(const ChildProgram&) = delete;
  ~ChildProgram();

  uint32_t id() const { return id_; }
  // Ends it at once, as a crash or a kill by the user would (SIGKILL, TerminateProcess).
  void kill();
  // Waits for its end: its exit status, -1 when it did not end by itself. With a time
  // limit, one still running then is killed.
  int wait(std::chrono::milliseconds time_limit = std::chrono::milliseconds{0});

 private:
  uint32_t id_ = 0;
  intptr_t handle_ = -1;  // the process handle on Windows; unused on POSIX
  bool waited_ = false;
  int exit_code_ = -1;
};

// Starts the program with its standard input on the null device and its output streams
// where `streams` says (its settings and files; the time limit is for wait).
std::optional<ChildProgram> start_child(const std::string& program, const std::vector<std::string>& arguments,
                                        std::string& error, const RunOptions& streams = {});

// The command line CreateProcessW is given: the program and each argument quoted so
// that the C runtime's (and CommandLineToArgvW's) splitting gives them back unchanged.
std::string windows_command_line(const std::string& program, const std::vector<std::string>& arguments);

}  // namespace zos
