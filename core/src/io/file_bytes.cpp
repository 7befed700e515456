#include "zelphar/file_bytes.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <tbb/parallel_for.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <vector>

#include "base/memory.h"
#include "zelphar/safe_publish.h"

namespace zelphar {

namespace {

// Below this a file is read in one go: threads would cost more than they save.
constexpr uint64_t kParallelReadBytes = 8u << 20;
// Each task fills one block of the buffer.
constexpr size_t kReadBlockBytes = 4u << 20;
constexpr uintptr_t kPageBytes = 4096;

// Fresh pages cost far more than copying a file out of the page cache: on a loaded
// machine faulting in 100 MB takes several times as long as `wc -l` reading it. Asking
// the kernel to populate the pages from several threads, then reading the blocks in
// parallel, spreads both costs. The advice is only a hint: older kernels refuse it.
void populate_in_parallel(char* data, size_t size) {
  const uintptr_t first = (reinterpret_cast<uintptr_t>(data) + kPageBytes - 1) & ~(kPageBytes - 1);
  const uintptr_t last = (reinterpret_cast<uintptr_t>(data) + size) & ~(kPageBytes - 1);
  if (last <= first) return;
  const size_t blocks = (last - first + kReadBlockBytes - 1) / kReadBlockBytes;
  tbb::parallel_for(size_t{0}, blocks, [&](size_t b) {
    const uintptr_t from = first + b * kReadBlockBytes;
    const uintptr_t to = std::min<uintptr_t>(last, from + kReadBlockBytes);
    (void)::madvise(reinterpret_cast<void*>(from), to - from, MADV_POPULATE_WRITE);
  });
}

struct BlockRead {
  size_t got = 0;
  int error = 0;
};

// Reads `out.size()` bytes from `offset` on in parallel blocks. Returns how many bytes
// from the start are in place (less at an early end of file), or the first error.
Result<size_t> pread_in_parallel(int fd, off_t offset, std::string& out) {
  const size_t size = out.size();
  const size_t blocks = (size + kReadBlockBytes - 1) / kReadBlockBytes;
  std::vector<BlockRead> reads(blocks);
  tbb::parallel_for(size_t{0}, blocks, [&](size_t b) {
    const size_t from = b * kReadBlockBytes;
    const size_t want = std::min(size, from + kReadBlockBytes) - from;
    BlockRead& r = reads[b];
    while (r.got < want) {
      const ssize_t n =
          ::pread(fd, out.data() + from + r.got, want - r.got, offset + static_cast<off_t>(from + r.got));
      if (n < 0) {
        if (errno == EINTR) continue;
        r.error = errno;
        return;
      }
      if (n == 0) return;  // the file ended early
      r.got += static_cast<size_t>(n);
    }
  });
  size_t whole = 0;
  for (size_t b = 0; b < blocks; ++b) {
    if (reads[b].error != 0) return Error{system_error_text(reads[b].error)};
    whole += reads[b].got;
    if (reads[b].got < std::min(size, (b + 1) * kReadBlockBytes) - b * kReadBlockBytes) break;
  }
  return whole;
}

}  // namespace

Result<std::string> read_fd_bytes(int fd, uint64_t limit, uint64_t expected_size) {
  std::string out;
  const uint64_t want = std::min(expected_size, limit);
  if (Status s = check_reservation(want); !s) return s.err();
  out.reserve(static_cast<size_t>(want));

  // A large plain file goes straight into the buffer from several threads.
  struct stat st;
  const off_t start = want >= kParallelReadBytes ? ::lseek(fd, 0, SEEK_CUR) : -1;
  if (start >= 0 && ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
    populate_in_parallel(out.data(), static_cast<size_t>(want));
    out.resize(static_cast<size_t>(want));
    auto got = pread_in_parallel(fd, start, out);
    if (!got) return got.err();
    out.resize(*got);
    if (::lseek(fd, start + static_cast<off_t>(*got), SEEK_SET) < 0) return Error{system_error_text(errno)};
    if (*got < want) return out;
  }

  // Small files, and whatever a large one grew by since its size was taken.
  char buf[1 << 16];
  while (out.size() < limit) {
    const size_t chunk = static_cast<size_t>(std::min<uint64_t>(sizeof buf, limit - out.size()));
    const ssize_t n = ::read(fd, buf, chunk);
    if (n < 0) {
      if (errno == EINTR) continue;
      return Error{system_error_text(errno)};
    }
    if (n == 0) break;
    out.append(buf, static_cast<size_t>(n));
  }
  return out;
}

Result<std::string> read_file_bytes(const std::filesystem::path& path, uint64_t limit) {
  // Without O_NONBLOCK a FIFO at the path would block the open until some writer came.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return Error{system_error_text(errno)};
  struct stat st;
  // Only plain files: a FIFO or device may never end, a folder has no bytes.
  int err = 0;
  if (::fstat(fd, &st) != 0) {
    err = errno;
  } else if (!S_ISREG(st.st_mode)) {
    err = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
  }
  if (err != 0) {
    ::close(fd);
    return Error{system_error_text(err)};
  }
  auto r = read_fd_bytes(fd, limit, static_cast<uint64_t>(st.st_size));
  ::close(fd);
  return r;
}

std::string lower_extension(const std::filesystem::path& path) {
  std::string ext = path.filename().extension().string();
  if (!ext.empty()) ext.erase(0, 1);
  for (char& c : ext) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return ext;
}

}  // namespace zelphar
