/*
 * Starts programs with posix_spawnp in three ways: run to the end with output collected through a
 * pipe, started and left alone, or held as a ChildProgram that can be killed and waited for. Each
 * way reaps its child, in the caller's thread, in a detached thread or through ChildProgram.
 * waited_ guards the process id: once a child is reaped the system may give the id to another
 * process, so it must not be signalled again.
 */
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <thread>

#include "os/spawn.h"

extern char** environ;

namespace zos {
namespace {

// Builds the null-terminated argument array, with the program as argument zero. pointers lead into
// storage, so the object must outlive the spawn call and must not be copied.
struct Argv {
  explicit Argv(const std::string& program, const std::vector<std::string>& arguments) {
    storage.reserve(arguments.size() + 1);
    storage.push_back(program);
    storage.insert(storage.end(), arguments.begin(), arguments.end());
    // Taken only after storage is complete, because growth would move short strings and leave the
    // pointers dangling.
    for (std::string& s : storage) pointers.push_back(s.data());
    pointers.push_back(nullptr);
  }
  std::vector<std::string> storage;
  std::vector<char*> pointers;
};

// Gives the exit code, 0 to 255, or -1 when a signal ended the program.
int wait_for(pid_t pid) {
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// This process's environment with the given "NAME=value" entries in place of their names.
std::vector<char*> child_environment(const std::vector<std::string>& settings) {
  // The pointers are borrowed from environ and settings, so both must stay unchanged until the
  // spawn call returns.
  std::vector<char*> env;
  for (char** e = environ; *e != nullptr; ++e) {
    bool replaced = false;
    for (const std::string& s : settings) {
      const size_t eq = s.find('=');
      // The '=' is compared too: "PATH=/x" replaces "PATH=/bin" but leaves "PATHS=/y". A setting
      // without '=' replaces nothing, yet is still added.
      if (eq != std::string::npos && std::strncmp(*e, s.c_str(), eq + 1) == 0) replaced = true;
    }
    if (!replaced) env.push_back(*e);
  }
  for (const std::string& s : settings) env.push_back(const_cast<char*>(s.c_str()));
  env.push_back(nullptr);
  return env;
}

}  // namespace

ProgramRun run_program(const std::string& program, const std::vector<std::string>& arguments,
                       size_t max_output_bytes, const std::vector<std::string>& settings) {
  ProgramRun run;
  int out[2];
  // Close-on-exec keeps both ends out of the child; the copy made on descriptor 1 loses the flag
  // and is the one it writes to.
  if (::pipe2(out, O_CLOEXEC) != 0) {
    run.error = std::strerror(errno);
    return run;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  Argv argv(program, arguments);
  std::vector<char*> env = child_environment(settings);
  pid_t pid = 0;
  const int spawned =
      ::posix_spawnp(&pid, program.c_str(), &actions, nullptr, argv.pointers.data(), env.data());
  posix_spawn_file_actions_destroy(&actions);
  ::close(out[1]);
  if (spawned != 0) {
    ::close(out[0]);
    // posix_spawnp returns its error number instead of setting errno.
    run.error = std::strerror(spawned);
    return run;
  }
  run.started = true;
  char buffer[4096];
  // The read gives 0 only when every write end is closed, which is why this process closed its own
  // copy first.
  for (;;) {
    const ssize_t n = ::read(out[0], buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    // Read on to the end all the same, so the program is never stuck on a full pipe.
    const size_t room = max_output_bytes - run.output.size();
    // With a limit of 5000, a first read of 4096 leaves room for 904; a second read of 4096 then
    // adds 904 bytes and sets output_cut.
    if (static_cast<size_t>(n) > room) run.output_cut = true;
    run.output.append(buffer, std::min(room, static_cast<size_t>(n)));
  }
  ::close(out[0]);
  run.exit_code = wait_for(pid);
  return run;
}

bool start_program(const std::string& program, const std::vector<std::string>& arguments,
                   const std::string& working_folder) {
  std::string error;
  return start_program(program, arguments, working_folder, error);
}

bool start_program(const std::string& program, const std::vector<std::string>& arguments,
                   const std::string& working_folder, std::string& error) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // An empty working folder leaves the child in this process's current one.
  if (!working_folder.empty()) posix_spawn_file_actions_addchdir_np(&actions, working_folder.c_str());
  Argv argv(program, arguments);
  pid_t pid = 0;
  const int spawned = ::posix_spawnp(&pid, program.c_str(), &actions, nullptr, argv.pointers.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) {
    error = std::strerror(spawned);
    return false;
  }
  // Reaped in the background so no zombie is left; nobody waits for the program.
  std::thread([pid] { wait_for(pid); }).detach();
  return true;
}

ChildProgram::ChildProgram(ChildProgram&& other) noexcept
    : id_(other.id_), handle_(other.handle_), waited_(other.waited_), exit_code_(other.exit_code_) {
  // Makes the source inert, so its destructor does not kill the child that now belongs to this
  // object.
  other.waited_ = true;
}

// A child nobody waited for is killed and reaped here, so it does not outlive its object.
ChildProgram::~ChildProgram() {
  if (waited_) return;
  kill();
  wait();
}

void ChildProgram::kill() {
  if (!waited_) ::kill(static_cast<pid_t>(id_), SIGKILL);
}

// A limit of zero or less waits without end. Later calls return the stored code.
int ChildProgram::wait(std::chrono::milliseconds time_limit) {
  if (waited_) return exit_code_;
  const auto pid = static_cast<pid_t>(id_);
  waited_ = true;
  if (time_limit.count() > 0) {
    const auto deadline = std::chrono::steady_clock::now() + time_limit;
    int status = 0;
    pid_t done = 0;
    // waitpid is asked before the clock, so a child that ended during the last sleep still gives
    // its own exit code. Past the deadline done is 0 and the child is killed, reaped and reported
    // as -1.
    while ((done = ::waitpid(pid, &status, WNOHANG)) == 0 && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (done == pid) return exit_code_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    ::kill(pid, SIGKILL);
    wait_for(pid);
    return exit_code_ = -1;
  }
  return exit_code_ = wait_for(pid);
}

std::optional<ChildProgram> start_child(const std::string& program, const std::vector<std::string>& arguments,
                                        std::string& error, const RunOptions& streams) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // A child that reads its input finds the end at once instead of taking this process's input.
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  const auto route = [&](int stream, const std::string& file) {
    // O_NOFOLLOW makes the open fail if a link sits at the file's name, and 0600 keeps a newly
    // created file to its owner.
    posix_spawn_file_actions_addopen(&actions, stream, file.empty() ? "/dev/null" : file.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW, 0600);
  };
  route(1, streams.output_file);
  route(2, streams.error_file);
  Argv argv(program, arguments);
  std::vector<char*> env = child_environment(streams.settings);
  pid_t pid = 0;
  const int spawned =
      ::posix_spawnp(&pid, program.c_str(), &actions, nullptr, argv.pointers.data(), env.data());
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) {
    error = std::strerror(spawned);
    return std::nullopt;
  }
  return ChildProgram(static_cast<uint32_t>(pid), -1);
}

}  // namespace zos
