#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "os/private_folder.h"
#include "private_folder_detail.h"

namespace zos {
namespace {

// Deeper trees are left in place rather than holding one descriptor per level.
constexpr int kMaxRemoveDepth = 128;

// Ours, and nobody else may add to it: what is inside can only be what we put there.
bool private_folder_stat(const struct stat& st) {
  return S_ISDIR(st.st_mode) && st.st_uid == ::getuid() && (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

// Empties the folder open at `fd` and closes it. Every step works relative to an open
// folder and never follows a link, so swapping an entry for a link while we work cannot
// lead the removal outside; a sub-folder of another user is kept.
bool remove_contents(int fd, int depth) {
  DIR* dir = ::fdopendir(fd);
  if (dir == nullptr) {
    ::close(fd);
    return false;
  }
  std::vector<std::string> names;
  while (const dirent* e = ::readdir(dir)) {
    const std::string name = e->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  const int at = ::dirfd(dir);
  bool ok = true;
  for (const std::string& name : names) {
    struct stat st {};
    if (::fstatat(at, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
      ok = false;
      continue;
    }
    if (!S_ISDIR(st.st_mode)) {
      ok = ::unlinkat(at, name.c_str(), 0) == 0 && ok;
      continue;
    }
    if (depth >= kMaxRemoveDepth) {
      ok = false;
      continue;
    }
    const int sub = ::openat(at, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (sub < 0) {
      ok = false;
      continue;
    }
    if (::fstat(sub, &st) != 0 || st.st_uid != ::getuid()) {
      ::close(sub);
      ok = false;
      continue;
    }
    ok = remove_contents(sub, depth + 1) && ok;
    ok = ::unlinkat(at, name.c_str(), AT_REMOVEDIR) == 0 && ok;
  }
  ::closedir(dir);
  return ok;
}

}  // namespace

namespace detail {

FolderCreation create_one_private_folder(const std::string& path) {
  if (::mkdir(path.c_str(), 0700) == 0) return FolderCreation::Created;
  return errno == EEXIST ? FolderCreation::Exists : FolderCreation::Failed;
}

}  // namespace detail

bool is_symlink(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

bool is_trusted_program_file(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
         (st.st_uid == ::getuid() || st.st_uid == 0) && (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

bool is_own_folder(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::getuid();
}

bool is_private_folder(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 && private_folder_stat(st);
}

bool is_closed_folder(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 && private_folder_stat(st) && (st.st_mode & 077) == 0;
}

bool remove_own_folder_tree(const std::string& path) {
  std::string p = path;
  while (p.size() > 1 && p.back() == '/') p.pop_back();
  const size_t slash = p.find_last_of('/');
  const std::string parent = slash == std::string::npos ? "." : slash == 0 ? "/" : p.substr(0, slash);
  const std::string name = slash == std::string::npos ? p : p.substr(slash + 1);
  if (name.empty() || name == "." || name == ".." || name == "/") return false;

  const int parent_fd = ::open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (parent_fd < 0) return false;
  const int fd = ::openat(parent_fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  struct stat st {};
  if (fd < 0 || ::fstat(fd, &st) != 0 || !private_folder_stat(st)) {
    if (fd >= 0) ::close(fd);
    ::close(parent_fd);
    return false;
  }
  bool ok = remove_contents(fd, 0);
  ok = ::unlinkat(parent_fd, name.c_str(), AT_REMOVEDIR) == 0 && ok;
  ::close(parent_fd);
  return ok;
}

}  // namespace zos
