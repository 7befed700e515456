/*
 * Starts programs through create_process, which builds the command line and limits which handles
 * the child inherits. run_program collects output through a pipe until the child ends,
 * start_program lets go of the child at once, and start_child returns a ChildProgram that owns the
 * process handle. That handle is used to kill, wait and read the exit code, so it stays open until
 * the ChildProgram is destroyed.
 */
#include <windows.h>

#include <cwchar>

#include "os/folders.h"
#include "os/spawn.h"
#include "os/wide.h"

namespace zos {
namespace {

// What a process ended by kill() exits with, so wait() can tell it from an own exit.
constexpr UINT kKilledExitCode = 0xC000013A;  // STATUS_CONTROL_C_EXIT

// Turns INVALID_HANDLE_VALUE into null, so callers test for null alone. It cannot be moved;
// functions return it only as a freshly built value.
class Handle {
 public:
  Handle() = default;
  explicit Handle(HANDLE h) : h_(h == INVALID_HANDLE_VALUE ? nullptr : h) {}
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  ~Handle() { reset(); }
  HANDLE get() const { return h_; }
  // For calls that fill in a handle. Use it only while empty, as a handle already held would be
  // overwritten without being closed.
  HANDLE* out() { return &h_; }
  void reset() {
    if (h_ != nullptr) CloseHandle(h_);
    h_ = nullptr;
  }

 private:
  HANDLE h_ = nullptr;
};

Handle inheritable_null_device() {
  // TRUE makes the handle inheritable, which the handle list in create_process requires.
  SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
  return Handle(CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &sa,
                            OPEN_EXISTING, 0, nullptr));
}

// A file the child writes one stream into, created or emptied; the null device for none.
Handle inheritable_output_file(const std::string& path) {
  if (path.empty()) return inheritable_null_device();
  SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
  return Handle(CreateFileW(widen(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE, &sa,
                            CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
}

// This process's environment block with the given "NAME=value" entries in place of their
// names (names compared without case, as Windows does); empty when there is nothing to change.
std::wstring child_environment(const std::vector<std::string>& settings) {
  if (settings.empty()) return {};
  std::vector<std::wstring> wide;
  for (const std::string& s : settings) wide.push_back(widen(s));
  std::wstring block;
  if (wchar_t* env = GetEnvironmentStringsW()) {
    // The block is a run of null-terminated strings closed by an empty one, so each step skips the
    // text and its terminator.
    for (const wchar_t* e = env; *e != L'\0'; e += wcslen(e) + 1) {
      bool replaced = false;
      for (const std::wstring& w : wide) {
        const size_t eq = w.find(L'=');
        // Comparing up to and including '=' lets "PATH=D:\y" replace "Path=C:\x", five characters,
        // but not "PATHEXT=.EXE".
        if (eq != std::wstring::npos && _wcsnicmp(e, w.c_str(), eq + 1) == 0) replaced = true;
      }
      if (!replaced) block.append(e).push_back(L'\0');
    }
    FreeEnvironmentStringsW(env);
  }
  for (const std::wstring& w : wide) block.append(w).push_back(L'\0');
  // The second null in a row ends the block. A changed environment is thus never an empty string,
  // which create_process takes to mean this process's own.
  block.push_back(L'\0');
  return block;
}

// Starts the program. With handles for the standard streams only those are inherited,
// never anything else this process has open.
bool create_process(const std::string& program, const std::vector<std::string>& arguments,
                    const std::string& working_folder, HANDLE std_in, HANDLE std_out, HANDLE std_err,
                    PROCESS_INFORMATION& pi, std::string& error, const std::wstring& environment = {}) {
  // A bare name would be searched for in the current folder first.
  if (!is_absolute_path(program)) {
    error = windows_error_text(ERROR_BAD_PATHNAME);
    return false;
  }
  // Kept in a variable because CreateProcessW may write into the command line. The program is also
  // passed by itself, so Windows does not have to pick it out of the line.
  std::wstring line = widen(windows_command_line(program, arguments));
  const std::wstring app = widen(program);
  const std::wstring folder = widen(working_folder);
  STARTUPINFOEXW si{};
  si.StartupInfo.cb = sizeof si;
  std::vector<char> attribute_storage;
  HANDLE inherited[3] = {std_in, std_out, std_err};
  // std_out alone decides, so callers pass all three handles or none.
  const bool redirect = std_out != nullptr;
  if (redirect) {
    SIZE_T size = 0;
    // Only asks for the size; the list is set up by the second call.
    InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
    attribute_storage.resize(size);
    si.lpAttributeList = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(attribute_storage.data());
    // The list keeps a pointer to inherited, not a copy, so the array must live until the list is
    // deleted.
    if (!InitializeProcThreadAttributeList(si.lpAttributeList, 1, 0, &size) ||
        !UpdateProcThreadAttribute(si.lpAttributeList, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, inherited,
                                   sizeof inherited, nullptr, nullptr)) {
      error = windows_error_text(GetLastError());
      return false;
    }
    si.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
    si.StartupInfo.hStdInput = std_in;
    si.StartupInfo.hStdOutput = std_out;
    si.StartupInfo.hStdError = std_err;
  }
  // The environment block is in wide characters and needs its flag; without
  // EXTENDED_STARTUPINFO_PRESENT the handle list would be ignored.
  const DWORD flags =
      CREATE_NO_WINDOW | CREATE_UNICODE_ENVIRONMENT | (redirect ? EXTENDED_STARTUPINFO_PRESENT : 0);
  void* env = environment.empty() ? nullptr : const_cast<wchar_t*>(environment.data());
  const BOOL ok = CreateProcessW(app.c_str(), line.data(), nullptr, nullptr, redirect ? TRUE : FALSE, flags,
                                 env, folder.empty() ? nullptr : folder.c_str(), &si.StartupInfo, &pi);
  // Read before the list is deleted, as a later call may change the last error.
  if (!ok) error = windows_error_text(GetLastError());
  if (redirect) DeleteProcThreadAttributeList(si.lpAttributeList);
  return ok != 0;
}

}  // namespace

ProgramRun run_program(const std::string& program, const std::vector<std::string>& arguments,
                       size_t max_output_bytes, const std::vector<std::string>& settings) {
  ProgramRun run;
  SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
  Handle read_end, write_end;
  // Both ends are created inheritable, then the read end is taken back, since only the write end
  // is for the child.
  if (!CreatePipe(read_end.out(), write_end.out(), &sa, 0) ||
      !SetHandleInformation(read_end.get(), HANDLE_FLAG_INHERIT, 0)) {
    run.error = windows_error_text(GetLastError());
    return run;
  }
  Handle std_in = inheritable_null_device();
  Handle std_err = inheritable_null_device();
  if (std_in.get() == nullptr || std_err.get() == nullptr) {
    run.error = windows_error_text(GetLastError());
    return run;
  }
  PROCESS_INFORMATION pi{};
  const bool started = create_process(program, arguments, {}, std_in.get(), write_end.get(), std_err.get(),
                                      pi, run.error, child_environment(settings));
  write_end.reset();  // the pipe ends when the child's copy closes
  if (!started) return run;
  run.started = true;
  Handle process(pi.hProcess), thread(pi.hThread);
  char buffer[4096];
  DWORD n = 0;
  // When the last write end closes, ReadFile fails with a broken pipe; that is the normal end of
  // the output.
  while (ReadFile(read_end.get(), buffer, sizeof buffer, &n, nullptr) && n > 0) {
    const size_t room = max_output_bytes - run.output.size();
    // Output past the limit is read and dropped, so the child does not block on a full pipe.
    if (n > room) run.output_cut = true;
    run.output.append(buffer, std::min<size_t>(room, n));
  }
  // Waiting comes after reading: the other way round, a child with more output than the pipe holds
  // would never end.
  WaitForSingleObject(process.get(), INFINITE);
  DWORD code = 0;
  // Codes above the int range turn negative: 0xC0000005 becomes -1073741819.
  if (GetExitCodeProcess(process.get(), &code)) run.exit_code = static_cast<int>(code);
  return run;
}

bool start_program(const std::string& program, const std::vector<std::string>& arguments,
                   const std::string& working_folder) {
  std::string error;
  return start_program(program, arguments, working_folder, error);
}

bool start_program(const std::string& program, const std::vector<std::string>& arguments,
                   const std::string& working_folder, std::string& error) {
  PROCESS_INFORMATION pi{};
  // Null streams mean no redirection, and then the child inherits no handles at all.
  if (!create_process(program, arguments, working_folder, nullptr, nullptr, nullptr, pi, error)) return false;
  // Nobody waits for it.
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
  return true;
}

ChildProgram::ChildProgram(ChildProgram&& other) noexcept
    : id_(other.id_), handle_(other.handle_), waited_(other.waited_), exit_code_(other.exit_code_) {
  // Zero marks no handle, so only the new object closes it; waited_ keeps the source from killing
  // the child.
  other.handle_ = 0;
  other.waited_ = true;
}

// The handle is closed last because kill and wait both need it. The wait matters since
// TerminateProcess returns before the process is gone.
ChildProgram::~ChildProgram() {
  if (!waited_) {
    kill();
    wait();
  }
  if (handle_ != 0) CloseHandle(reinterpret_cast<HANDLE>(handle_));
}

void ChildProgram::kill() {
  if (!waited_) TerminateProcess(reinterpret_cast<HANDLE>(handle_), kKilledExitCode);
}

int ChildProgram::wait(std::chrono::milliseconds time_limit) {
  if (!waited_) {
    const HANDLE h = reinterpret_cast<HANDLE>(handle_);
    // A limit of zero or less becomes INFINITE; 2500 waits two and a half seconds.
    const DWORD limit = time_limit.count() > 0 ? static_cast<DWORD>(time_limit.count()) : INFINITE;
    // A failed wait is treated like a timeout. The second wait makes sure the exit code read below
    // is final.
    if (WaitForSingleObject(h, limit) != WAIT_OBJECT_0) {
      TerminateProcess(h, kKilledExitCode);
      WaitForSingleObject(h, INFINITE);
    }
    DWORD code = 0;
    // A child that ended by itself just before TerminateProcess keeps its own code; a killed one
    // gives -1.
    exit_code_ = GetExitCodeProcess(h, &code) && code != kKilledExitCode ? static_cast<int>(code) : -1;
    waited_ = true;
  }
  return exit_code_;
}

std::optional<ChildProgram> start_child(const std::string& program, const std::vector<std::string>& arguments,
                                        std::string& error, const RunOptions& streams) {
  // These handles close when the function returns; the child has its own inherited copies.
  Handle std_in = inheritable_null_device();
  Handle std_out = inheritable_output_file(streams.output_file);
  Handle std_err = inheritable_output_file(streams.error_file);
  if (std_in.get() == nullptr || std_out.get() == nullptr || std_err.get() == nullptr) {
    error = windows_error_text(GetLastError());
    return std::nullopt;
  }
  PROCESS_INFORMATION pi{};
  if (!create_process(program, arguments, {}, std_in.get(), std_out.get(), std_err.get(), pi, error,
                      child_environment(streams.settings)))
    return std::nullopt;
  CloseHandle(pi.hThread);
  // The process handle passes to the ChildProgram, whose destructor closes it, so it is not closed
  // here.
  return ChildProgram(pi.dwProcessId, reinterpret_cast<intptr_t>(pi.hProcess));
}

}  // namespace zos
