#pragma once
// What the tests of this layer share: a fresh private folder per test, removed with its
// contents afterwards; links; the small program that records how it was started.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "os/folders.h"
#include "os/private_folder.h"

#ifdef _WIN32
#include <windows.h>

#include "os/wide.h"
#else
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace zos_test {

// A UTF-8 path for the standard library (which takes narrow text in the ANSI code page
// on Windows).
inline std::filesystem::path fs_path(const std::string& utf8) {
  return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

#ifdef _WIN32
inline constexpr bool kWindows = true;
#else
inline constexpr bool kWindows = false;
#endif

class TempDir {
 public:
  TempDir() {
    std::string base = testing::TempDir();
    while (base.size() > 1 && (base.back() == '/' || base.back() == '\\')) base.pop_back();
    path_ = zos::create_unique_private_folder(base, "zos_").value_or("");
    if (path_.empty()) ADD_FAILURE() << "no temporary folder in " << base;
  }
  ~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(fs_path(path_), ec);
  }
  const std::string& path() const { return path_; }
  std::string file(const std::string& name) const { return zos::join_path(path_, name); }

 private:
  std::string path_;
};

// A symbolic link; false where the system does not let this user make one (Windows
// without developer mode) or makes none it then shows as a link (Wine 8).
inline bool make_link(const std::string& target, const std::string& link, bool to_folder) {
#ifdef _WIN32
  constexpr DWORD kUnprivileged = 0x2;  // SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE
  const DWORD flags = kUnprivileged | (to_folder ? SYMBOLIC_LINK_FLAG_DIRECTORY : 0);
  const std::wstring w = zos::widen(link);
  if (!CreateSymbolicLinkW(w.c_str(), zos::widen(target).c_str(), flags)) return false;
  const DWORD attributes = GetFileAttributesW(w.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
#else
  (void)to_folder;
  return ::symlink(target.c_str(), link.c_str()) == 0;
#endif
}

// The exit code `body` gives as a second process of this user would see things. POSIX
// locks belong to a process, so there it runs in a child; a Windows lock belongs to its
// handle, and a second handle of this process is refused as another process would be.
inline int exit_code_elsewhere(const std::function<int()>& body) {
#ifdef _WIN32
  return body();
#else
  const pid_t pid = fork();
  if (pid == 0) _exit(body());
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
#endif
}

inline void write_text(const std::string& path, const std::string& text) {
  std::ofstream(fs_path(path), std::ios::binary) << text;
}

inline std::string read_text(const std::string& path) {
  std::ifstream in(fs_path(path), std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// The recorder built beside the tests (record_args.cpp).
inline std::string recorder_path() {
  return zos::join_path(zos::executable_folder().value_or(""),
                        kWindows ? "os_record_args.exe" : "os_record_args");
}

// The lines the recorder wrote: its arguments after the program name, one a line, after
// a first line with its working folder.
inline std::vector<std::string> recorded_lines(const std::string& file) {
  std::vector<std::string> lines;
  std::ifstream in(fs_path(file), std::ios::binary);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

}  // namespace zos_test
