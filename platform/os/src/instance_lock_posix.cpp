#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "os/instance_lock.h"

namespace zos {

void InstanceLock::release() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

LockAttempt try_instance_lock(const std::string& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) return {};
  // O_NOFOLLOW closes the gap between the check and the open; O_NONBLOCK keeps a FIFO
  // planted at the path from hanging the start.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
  if (fd < 0) return {};
  InstanceLock lock(fd);
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return {};
  struct flock fl {};
  fl.l_type = F_WRLCK;
  fl.l_whence = SEEK_SET;
  fl.l_start = 0;
  fl.l_len = 0;  // to the end of the file, however long it grows
  if (::fcntl(fd, F_SETLK, &fl) == 0) return {LockOutcome::Granted, std::move(lock)};
  if (errno == EACCES || errno == EAGAIN) return {LockOutcome::HeldByOther, {}};
  return {};
}

}  // namespace zos
