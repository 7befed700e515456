#pragma once
// File descriptors in the readers and writers: writing a whole buffer (resuming after
// short writes and signals), and closing on every way out of a scope.

#include <cstddef>

#include "zelphar/result.h"

namespace zelphar {

// On failure the error is the system's text alone; callers add their own context.
Status write_fd_all(int fd, const void* data, size_t n);

// Closes `fd` (when not negative) at the end of the scope.
struct FdCloser {
  int fd;
  ~FdCloser();
};

}  // namespace zelphar
