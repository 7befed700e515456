#include "io/text_chunks.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "io/line_reader.h"
#include "io/text_scan.h"
#include "zelphar/safe_publish.h"

namespace zelphar {

namespace {

// The first read past a chunk's end: most lines end within a few bytes of it.
constexpr size_t kFirstRunOnBytes = 4096;
constexpr size_t kLongestRunOnRead = 1u << 20;

}  // namespace

TextChunkFile::~TextChunkFile() {
  if (fd_ >= 0) ::close(fd_);
}

std::optional<LoadError> TextChunkFile::open(const std::filesystem::path& path, size_t chunk_bytes) {
  fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd_ < 0) return LoadError::read_failed(system_error_text(errno));
  struct stat st;
  if (::fstat(fd_, &st) != 0) return LoadError::read_failed(system_error_text(errno));
  size_ = static_cast<uint64_t>(st.st_size);
  chunk_bytes_ = std::max<size_t>(1, std::min(chunk_bytes, LineReader::kMaxLineBytes / 2));
  std::vector<char> head;
  size_t got = 0;
  int error = 0;
  if (!read_at(0, text_scan::kUtf8Bom.size(), head, 0, got, error))
    return LoadError::read_failed(system_error_text(error));
  if (std::string_view(head.data(), got) == text_scan::kUtf8Bom) data_start_ = got;
  return std::nullopt;
}

size_t TextChunkFile::chunk_count() const {
  return static_cast<size_t>((size_ + chunk_bytes_ - 1) / chunk_bytes_);
}

uint64_t TextChunkFile::chunk_end(size_t k) const {
  return std::min<uint64_t>(size_, (static_cast<uint64_t>(k) + 1) * chunk_bytes_);
}

// Reads up to n bytes at offset into buffer[at...] (grown to fit); got < n only at the
// end of the file. False on a read error, with errno in `error`.
bool TextChunkFile::read_at(uint64_t offset, size_t n, std::vector<char>& buffer, size_t at, size_t& got,
                            int& error) const {
  if (buffer.size() < at + n) buffer.resize(at + n);
  got = 0;
  while (got < n) {
    const ssize_t r = ::pread(fd_, buffer.data() + at + got, n - got, static_cast<off_t>(offset + got));
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) {
      error = errno;
      return false;
    }
    if (r == 0) break;
    got += static_cast<size_t>(r);
  }
  return true;
}

LoadResult<std::string_view> TextChunkFile::read_chunk(size_t k, std::vector<char>& buffer) const {
  const uint64_t lo = std::max<uint64_t>(static_cast<uint64_t>(k) * chunk_bytes_, data_start_);
  const uint64_t hi = chunk_end(k);
  if (lo >= hi) return std::string_view();
  // One byte before the range tells whether a line starts at its first byte.
  const uint64_t from = lo > data_start_ ? lo - 1 : lo;
  size_t got = 0;
  int error = 0;
  if (!read_at(from, static_cast<size_t>(hi - from), buffer, 0, got, error))
    return LoadError::read_failed(system_error_text(error));
  size_t start = 0;
  if (from < lo) {
    const void* nl = std::memchr(buffer.data(), '\n', got);
    if (!nl) return std::string_view();  // inside a line that started before
    start = static_cast<size_t>(static_cast<const char*>(nl) - buffer.data()) + 1;
    if (start >= static_cast<size_t>(hi - from)) return std::string_view();  // the next chunk's line
  }
  size_t end = got;
  const bool short_read = got < static_cast<size_t>(hi - from);
  if (end > start && buffer[end - 1] != '\n' && !short_read) {
    // The last line runs on past the chunk: read it to its line feed or the end of the file.
    const void* last_nl = ::memrchr(buffer.data() + start, '\n', end - start);
    const size_t line_begin =
        last_nl ? static_cast<size_t>(static_cast<const char*>(last_nl) - buffer.data()) + 1 : start;
    size_t run = kFirstRunOnBytes;
    for (;;) {
      if (end - line_begin >= LineReader::kMaxLineBytes) {
        end = line_begin;  // over-long: no data
        break;
      }
      size_t more = 0;
      if (!read_at(from + end, run, buffer, end, more, error))
        return LoadError::read_failed(system_error_text(error));
      const void* nl = std::memchr(buffer.data() + end, '\n', more);
      if (nl) {
        end = static_cast<size_t>(static_cast<const char*>(nl) - buffer.data()) + 1;
        if (end - 1 - line_begin >= LineReader::kMaxLineBytes) end = line_begin;
        break;
      }
      end += more;
      if (more < run) {
        if (end - line_begin >= LineReader::kMaxLineBytes) end = line_begin;
        break;
      }
      run = std::min(run * 2, kLongestRunOnRead);
    }
  }
  return std::string_view(buffer.data() + start, end - start);
}

}  // namespace zelphar
