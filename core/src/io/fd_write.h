#pragma once
// Writing a whole buffer to a file descriptor, resuming after short writes and signals.

#include <cstddef>

#include "zelphar/result.h"

namespace zelphar {

// On failure the error is the system's text alone; callers add their own context.
Status write_fd_all(int fd, const void* data, size_t n);

}  // namespace zelphar
