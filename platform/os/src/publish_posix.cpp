#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "os/folders.h"
#include "os/publish.h"

namespace zos {
namespace {

// The folder entry itself must reach the disk too, or a crash may lose the new name.
void flush_folder_of(const std::string& path) {
  const std::string folder = parent_folder(path);
  const int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

}  // namespace

PublishResult publish_no_replace(const std::string& temp, const std::string& destination, bool to_disk) {
  struct stat st {};
  if (::lstat(destination.c_str(), &st) == 0) return {PublishOutcome::DestinationExists, {}};
  if (::link(temp.c_str(), destination.c_str()) == 0) {
    ::unlink(temp.c_str());
    if (to_disk) flush_folder_of(destination);
    return {PublishOutcome::Published, {}};
  }
  if (errno == EEXIST) return {PublishOutcome::DestinationExists, {}};
  // No hard links on this file system: a rename that refuses to replace.
  if (::renameat2(AT_FDCWD, temp.c_str(), AT_FDCWD, destination.c_str(), RENAME_NOREPLACE) == 0) {
    if (to_disk) flush_folder_of(destination);
    return {PublishOutcome::Published, {}};
  }
  if (errno == EEXIST) return {PublishOutcome::DestinationExists, {}};
  return {PublishOutcome::Failed, std::strerror(errno)};
}

bool replace_file(const std::string& temp, const std::string& destination, std::string& error) {
  if (::rename(temp.c_str(), destination.c_str()) != 0) {
    error = std::strerror(errno);
    return false;
  }
  flush_folder_of(destination);
  return true;
}

}  // namespace zos
