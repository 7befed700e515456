/*
 * Reads the wide environment and asks the system for the cache, temporary and program folders,
 * turning the wide results into the narrow strings that callers use.
 */
#include <stdlib.h>
#include <windows.h>
// After windows.h:
#include <knownfolders.h>
#include <shlobj.h>

#include <cwchar>

#include "os/folders.h"
#include "os/wide.h"

namespace zos {

std::optional<std::string> environment_variable(const std::string& name) {
  // The wide environment: the narrow one is in the ANSI code page, not UTF-8.
  const wchar_t* value = ::_wgetenv(widen(name).c_str());
  if (value == nullptr) return std::nullopt;
  return narrow(value);
}

bool set_environment_variable(const std::string& name, const std::optional<std::string>& value) {
  // An empty value removes the variable, as `value` none asks.
  return ::_wputenv_s(widen(name).c_str(), value ? widen(*value).c_str() : L"") == 0;
}

std::vector<std::string> environment_entries() {
  std::vector<std::string> entries;
  // The block is a run of zero-terminated strings closed by an empty one, and it must be given
  // back with FreeEnvironmentStringsW.
  wchar_t* block = GetEnvironmentStringsW();
  if (block == nullptr) return entries;
  // Entries starting with '=' are the per-drive current folders, not variables.
  for (const wchar_t* e = block; *e != L'\0'; e += std::wcslen(e) + 1)
    if (*e != L'=') entries.push_back(narrow(e));
  FreeEnvironmentStringsW(block);
  return entries;
}

std::optional<std::string> account_cache_folder() {
  wchar_t* folder = nullptr;
  std::optional<std::string> result;
  if (SUCCEEDED(SHGetKnownFolderPath(FOLDERID_LocalAppData, 0, nullptr, &folder))) result = narrow(folder);
  // The buffer is to be freed whether or not the call succeeded; null is ignored.
  CoTaskMemFree(folder);
  return result;
}

// Accepts "C:\x" and "\\server". "C:x" and "\x" are refused because they depend on the current
// folder or drive.
bool is_absolute_path(const std::string& path) {
  const auto sep = [](char c) { return c == '\\' || c == '/'; };
  if (path.size() >= 3 && path[1] == ':' && sep(path[2])) {
    const char d = path[0];
    return (d >= 'A' && d <= 'Z') || (d >= 'a' && d <= 'z');
  }
  return path.size() >= 3 && sep(path[0]) && sep(path[1]) && !sep(path[2]);
}

std::string system_temp_folder() {
  wchar_t buf[MAX_PATH + 2];
  const DWORD n = GetTempPathW(MAX_PATH + 1, buf);
  // On success `n` leaves out the terminating zero; a value above the buffer size is the size
  // needed, and `buf` then holds no path.
  if (n == 0 || n > MAX_PATH + 1) return "C:\\Windows\\Temp";
  std::string folder = narrow(std::wstring_view(buf, n));
  while (folder.size() > 3 && (folder.back() == '\\' || folder.back() == '/')) folder.pop_back();
  return folder;
}

std::optional<std::string> executable_folder() {
  std::wstring buf(MAX_PATH, L'\0');
  for (;;) {
    const DWORD n = GetModuleFileNameW(nullptr, buf.data(), static_cast<DWORD>(buf.size()));
    if (n == 0) return std::nullopt;
    // A result as long as the buffer means the path was cut, so the buffer doubles, from 260 to
    // 520 and on.
    if (n < buf.size()) {
      buf.resize(n);
      break;
    }
    buf.resize(buf.size() * 2);
  }
  const std::string folder = parent_folder(narrow(buf));
  if (folder.empty()) return std::nullopt;
  return folder;
}

}  // namespace zos
