/*
 * Reads and changes the process environment and finds the cache, temporary and program folders on
 * POSIX systems. Values are returned as copies, so later changes to the environment leave them
 * intact.
 */
#include <pwd.h>
#include <stdlib.h>
#include <unistd.h>

#include "os/folders.h"

extern char** environ;

namespace zos {

std::optional<std::string> environment_variable(const std::string& name) {
  const char* value = ::getenv(name.c_str());
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

// An empty value stays set as an empty variable; only none removes it.
bool set_environment_variable(const std::string& name, const std::optional<std::string>& value) {
  if (value) return ::setenv(name.c_str(), value->c_str(), 1) == 0;
  return ::unsetenv(name.c_str()) == 0;
}

std::vector<std::string> environment_entries() {
  std::vector<std::string> entries;
  for (char** e = environ; *e != nullptr; ++e) entries.emplace_back(*e);
  return entries;
}

// Asks the account database, not HOME, so changing that variable does not move the result.
std::optional<std::string> account_cache_folder() {
  const passwd* pw = ::getpwuid(::getuid());
  if (pw == nullptr || pw->pw_dir == nullptr || !is_absolute_path(pw->pw_dir)) return std::nullopt;
  return join_path(pw->pw_dir, ".cache");
}

bool is_absolute_path(const std::string& path) {
  return !path.empty() && path[0] == '/';
}

std::string system_temp_folder() {
  std::optional<std::string> tmp = environment_variable("TMPDIR");
  if (tmp && is_absolute_path(*tmp)) return *tmp;
  return "/tmp";
}

std::optional<std::string> executable_folder() {
  char buf[4096];
  // readlink adds no terminating zero, so the string is built from the returned length.
  const ssize_t n = ::readlink("/proc/self/exe", buf, sizeof(buf) - 1);
  if (n <= 0) return std::nullopt;
  const std::string folder = parent_folder(std::string(buf, static_cast<size_t>(n)));
  if (folder.empty()) return std::nullopt;
  return folder;
}

}  // namespace zos
