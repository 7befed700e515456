#include "io/text_chunks.h"

#include <cstring>

#include "io/input_file.h"
#include "io/line_reader.h"
#include "io/text_scan.h"

namespace zelphar {

namespace {

// The first read past a chunk's end: most lines end within a few bytes of it.
constexpr size_t kFirstRunOnBytes = 4096;
constexpr size_t kLongestRunOnRead = 1u << 20;

// The last line feed in [from, from + n); nullptr for none.
const char* last_line_feed(const char* from, size_t n) {
  for (const char* p = from + n; p != from;)
    if (*--p == '\n') return p;
  return nullptr;
}

}  // namespace

std::optional<LoadError> TextChunkFile::open(const std::filesystem::path& path, size_t chunk_bytes) {
  Result<zos::File> file = open_input_file(path);
  if (!file) return LoadError::read_failed(file.err().text);
  file_ = std::move(*file);
  size_ = zos::query_open(file_.fd()).size;
  chunk_bytes_ = std::max<size_t>(1, std::min(chunk_bytes, LineReader::kMaxLineBytes / 2));
  std::vector<char> head;
  size_t got = 0;
  std::string error;
  if (!read_at(0, text_scan::kUtf8Bom.size(), head, 0, got, error)) return LoadError::read_failed(error);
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
// end of the file. False on a read error, with the system's text in `error`.
bool TextChunkFile::read_at(uint64_t offset, size_t n, std::vector<char>& buffer, size_t at, size_t& got,
                            std::string& error) const {
  if (buffer.size() < at + n) buffer.resize(at + n);
  return zos::read_at(file_.fd(), offset, buffer.data() + at, n, got, error);
}

LoadResult<std::string_view> TextChunkFile::read_chunk(size_t k, std::vector<char>& buffer) const {
  const uint64_t lo = std::max<uint64_t>(static_cast<uint64_t>(k) * chunk_bytes_, data_start_);
  const uint64_t hi = chunk_end(k);
  if (lo >= hi) return std::string_view();
  // One byte before the range tells whether a line starts at its first byte.
  const uint64_t from = lo > data_start_ ? lo - 1 : lo;
  size_t got = 0;
  std::string error;
  if (!read_at(from, static_cast<size_t>(hi - from), buffer, 0, got, error))
    return LoadError::read_failed(error);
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
    const char* last_nl = last_line_feed(buffer.data() + start, end - start);
    const size_t line_begin = last_nl ? static_cast<size_t>(last_nl - buffer.data()) + 1 : start;
    size_t run = kFirstRunOnBytes;
    for (;;) {
      if (end - line_begin >= LineReader::kMaxLineBytes) {
        end = line_begin;  // over-long: no data
        break;
      }
      size_t more = 0;
      if (!read_at(from + end, run, buffer, end, more, error)) return LoadError::read_failed(error);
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
