#include "zelphar/file_bytes.h"

#include <tbb/parallel_for.h>

#include <algorithm>
#include <vector>

#include "base/memory.h"
#include "io/input_file.h"
#include "os/files.h"
#include "zelphar/utf8.h"

namespace zelphar {

namespace {

// Below this a file is read in one go: threads would cost more than they save.
constexpr uint64_t kParallelReadBytes = 8u << 20;
// Each task fills one block of the buffer.
constexpr size_t kReadBlockBytes = 4u << 20;

struct BlockRead {
  size_t got = 0;
  std::string error;
};

// Reads `out.size()` bytes from `offset` on in parallel blocks. Returns how many bytes
// from the start are in place (less at an early end of file), or the first error.
Result<size_t> read_in_parallel(int fd, uint64_t offset, std::string& out) {
  const size_t size = out.size();
  const size_t blocks = (size + kReadBlockBytes - 1) / kReadBlockBytes;
  std::vector<BlockRead> reads(blocks);
  std::vector<char> failed(blocks, 0);
  tbb::parallel_for(size_t{0}, blocks, [&](size_t b) {
    const size_t from = b * kReadBlockBytes;
    const size_t want = std::min(size, from + kReadBlockBytes) - from;
    if (!zos::read_at(fd, offset + from, out.data() + from, want, reads[b].got, reads[b].error))
      failed[b] = 1;
  });
  size_t whole = 0;
  for (size_t b = 0; b < blocks; ++b) {
    if (failed[b]) return Error{reads[b].error};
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
  const std::optional<uint64_t> start =
      want >= kParallelReadBytes ? zos::current_position(fd) : std::optional<uint64_t>();
  if (start && zos::query_open(fd).kind == zos::EntryKind::Regular) {
    populate_in_parallel(out.data(), static_cast<size_t>(want));
    out.resize(static_cast<size_t>(want));
    auto got = read_in_parallel(fd, *start, out);
    if (!got) return got.err();
    out.resize(*got);
    std::string error;
    if (!zos::seek_to(fd, *start + *got, error)) return Error{error};
    if (*got < want) return out;
  }

  // Small files, and whatever a large one grew by since its size was taken.
  char buf[1 << 16];
  std::string error;
  while (out.size() < limit) {
    const size_t chunk = static_cast<size_t>(std::min<uint64_t>(sizeof buf, limit - out.size()));
    size_t n = 0;
    if (!zos::read_some(fd, buf, chunk, n, error)) return Error{error};
    if (n == 0) break;
    out.append(buf, n);
  }
  return out;
}

Result<std::string> read_file_bytes(const std::filesystem::path& path, uint64_t limit) {
  // Only plain files: a FIFO or device may never end, a folder has no bytes.
  Result<zos::File> file = open_input_file(path);
  if (!file) return file.err();
  return read_fd_bytes(file->fd(), limit, zos::query_open(file->fd()).size);
}

std::string lower_extension(const std::filesystem::path& path) {
  std::string ext = path_utf8(path.filename().extension());
  if (!ext.empty()) ext.erase(0, 1);
  for (char& c : ext) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return ext;
}

}  // namespace zelphar
