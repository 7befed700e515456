/*
 * Loops over write until the buffer is out, and closes descriptors by destructor.
 */
#include "io/fd_write.h"

#include <unistd.h>

#include <cerrno>

#include "zelphar/safe_publish.h"

namespace zelphar {

Status write_fd_all(int fd, const void* data, size_t n) {
  const auto* p = static_cast<const unsigned char*>(data);
  while (n > 0) {
    const ssize_t put = ::write(fd, p, n);
    if (put < 0 && errno == EINTR) continue;
    if (put < 0) return Error{system_error_text(errno)};
    // A short write of 4 from 10 bytes leaves 6, starting at byte 4.
    p += put;
    n -= static_cast<size_t>(put);
  }
  return {};
}

FdCloser::~FdCloser() {
  if (fd >= 0) ::close(fd);
}

}  // namespace zelphar
