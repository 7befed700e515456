/*
 * Creates folders meant for this user alone: a whole path with its parents, one folder that must
 * be new, or one with a random name. All go through create_one_private_folder, whose result tells
 * a new folder from one that was already there, so no separate check can go stale in between.
 */
#include "os/private_folder.h"

#include <random>

#include "folders_detail.h"
#include "os/folders.h"
#include "private_folder_detail.h"

namespace zos {
namespace {

constexpr int kUniqueNameAttempts = 100;
constexpr int kUniqueSuffixLength = 10;

// Drive ("C:") and share ("\\server\share") roots are never created.
size_t root_length(const std::string& path) {
#ifdef _WIN32
  if (path.size() >= 2 && path[1] == ':') return 2;
  if (path.size() >= 2 && detail::is_separator(path[0]) && detail::is_separator(path[1])) {
    size_t i = 2;
    // Skips the server, then the share: "\\srv\share\x" gives 11, the length of "\\srv\share".
    for (int part = 0; part < 2 && i < path.size(); ++part) {
      while (i < path.size() && !detail::is_separator(path[i])) ++i;
      if (part == 0) ++i;
    }
    return i;
  }
#endif
  (void)path;
  return 0;
}

}  // namespace

namespace detail {

// "/a//b/" gives "/a" and "/a//b": a step ends where a name ends, so repeated and trailing
// separators add none.
std::vector<std::string> folder_steps(const std::string& path) {
  std::vector<std::string> steps;
  const size_t root = root_length(path);
  for (size_t i = root; i <= path.size(); ++i) {
    if (i < path.size() && !is_separator(path[i])) continue;
    if (i > root && !is_separator(path[i - 1])) steps.push_back(path.substr(0, i));
  }
  return steps;
}

}  // namespace detail

bool create_private_folder(const std::string& path) {
  if (path.empty()) return false;
  for (const std::string& step : detail::folder_steps(path))
    if (detail::create_one_private_folder(step) == detail::FolderCreation::Failed) return false;
  // Folders that already existed passed the loop unexamined, so the last one is checked here.
  return is_private_folder(path);
}

bool create_new_private_folder(const std::string& path) {
  if (path.empty()) return false;
  return detail::create_one_private_folder(path) == detail::FolderCreation::Created && is_closed_folder(path);
}

std::optional<std::string> create_unique_private_folder(const std::string& parent,
                                                        const std::string& prefix) {
  static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  std::random_device seed;
  std::mt19937_64 pick(seed());
  // The bounds are inclusive and sizeof counts the terminating zero, so the last index is 37 - 2 =
  // 35.
  std::uniform_int_distribution<size_t> letter(0, sizeof kLetters - 2);
  for (int attempt = 0; attempt < kUniqueNameAttempts; ++attempt) {
    std::string name = prefix;
    for (int i = 0; i < kUniqueSuffixLength; ++i) name += kLetters[letter(pick)];
    const std::string path = join_path(parent, name);
    switch (detail::create_one_private_folder(path)) {
      case detail::FolderCreation::Created:
        return path;
      case detail::FolderCreation::Exists:
        // Goes on to the next attempt with a fresh name; other failures end the search at once.
        continue;
      case detail::FolderCreation::Failed:
        return std::nullopt;
    }
  }
  return std::nullopt;
}

}  // namespace zos
