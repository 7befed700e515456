/*
 * Picks the user's folders from environment variables, accepting only absolute values from them,
 * and joins and splits paths by the separator rules of the system. Nothing here looks at the disk,
 * so a returned folder need not exist.
 */
#include "os/folders.h"

#include "folders_detail.h"

namespace zos {
namespace {

std::optional<std::string> absolute_variable(const char* name) {
  std::optional<std::string> value = environment_variable(name);
  if (!value || !is_absolute_path(*value)) return std::nullopt;
  return value;
}

}  // namespace

std::optional<std::string> home_folder() {
  std::optional<std::string> value = environment_variable("USERPROFILE");
  // HOME is asked only when USERPROFILE is unset; a relative USERPROFILE gives none.
  if (!value) value = environment_variable("HOME");
  if (!value || !is_absolute_path(*value)) return std::nullopt;
  return value;
}

std::optional<std::string> user_cache_folder() {
  for (const char* name : {"LOCALAPPDATA", "XDG_CACHE_HOME"})
    if (std::optional<std::string> value = absolute_variable(name)) return value;
  if (std::optional<std::string> home = absolute_variable("HOME")) return join_path(*home, ".cache");
  return std::nullopt;
}

std::optional<std::string> local_app_data_folder() {
  return absolute_variable("LOCALAPPDATA");
}

std::string system_root_folder() {
  if (std::optional<std::string> root = absolute_variable("SystemRoot")) return *root;
  return "C:\\Windows";
}

std::string join_path(const std::string& folder, const std::string& name) {
  if (folder.empty() || detail::is_separator(folder.back())) return folder + name;
  return folder + detail::kSeparator + name;
}

// Trailing and repeated separators are dropped, so "/a/b//" gives "/a". A bare name gives an empty
// string, and "/" gives itself, so a loop climbing upwards must stop when the path no longer
// changes.
std::string parent_folder(const std::string& path) {
  size_t end = path.size();
  while (end > 1 && detail::is_separator(path[end - 1])) --end;
  size_t slash = end;
  while (slash > 0 && !detail::is_separator(path[slash - 1])) --slash;
  if (slash == 0) return {};
  size_t keep = slash;
  while (keep > 1 && detail::is_separator(path[keep - 1])) --keep;
  std::string parent = path.substr(0, keep);
  // "C:" alone would mean the drive's current folder, not its root.
  if (parent.size() == 2 && parent[1] == ':' && detail::kSeparator == '\\') parent += '\\';
  return parent;
}

}  // namespace zos
