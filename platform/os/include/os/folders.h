#pragma once
// Where the user's files live, and the environment that names those places. Paths and
// values are UTF-8 on every system.

#include <optional>
#include <string>
#include <vector>

namespace zos {

// The variable's value; none when it is not set (or, on Windows, not valid text).
std::optional<std::string> environment_variable(const std::string& name);

// Sets the variable, or removes it when `value` is none. For tests and child programs.
bool set_environment_variable(const std::string& name, const std::optional<std::string>& value);

// The whole environment as "NAME=value" entries, UTF-8 on every system (on Windows from
// the wide block: the narrow one is in the ANSI code page).
std::vector<std::string> environment_entries();

// "/..." on POSIX; "X:\..." (either separator) or "\\server\..." on Windows.
bool is_absolute_path(const std::string& path);

// USERPROFILE, else HOME; only an absolute path counts (a relative USERPROFILE does not
// fall back to HOME).
std::optional<std::string> home_folder();

// The per-user folder for cached data: LOCALAPPDATA when it is an absolute path, else
// $XDG_CACHE_HOME when absolute, else ~/.cache. None without any of them.
std::optional<std::string> user_cache_folder();

// The per-user cache folder as the account itself has it, for when no variable names
// one: the password database's home joined with .cache on POSIX, the known Local
// AppData folder on Windows.
std::optional<std::string> account_cache_folder();

// LOCALAPPDATA when it is an absolute path.
std::optional<std::string> local_app_data_folder();

// The system's folder for temporary files: GetTempPathW on Windows, else $TMPDIR when
// absolute, else /tmp.
std::string system_temp_folder();

// SystemRoot when it is an absolute path, else C:\Windows: where the system's own
// programs (tasklist.exe, explorer.exe) are taken from.
std::string system_root_folder();

// The folder of the running executable.
std::optional<std::string> executable_folder();

// Joins a folder and a name with one separator (a backslash on Windows).
std::string join_path(const std::string& folder, const std::string& name);

// Everything before the last separator; empty for a bare name. "/a" gives "/".
std::string parent_folder(const std::string& path);

}  // namespace zos
