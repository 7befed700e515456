/*
 * Hands out the lines of a file as views into one buffer. The bytes from begin_ to end_ are read
 * but not yet handed out; next() searches them for a line feed and calls read_more() when it finds
 * none. Since read_more() moves or reallocates the buffer, a line's text is valid until the
 * following call to next(). open() does not reset the positions and flags, so a reader serves one
 * file.
 */
#include "io/line_reader.h"

#include <cstring>

#include "io/input_file.h"
#include "io/text_scan.h"

namespace zelphar {

std::optional<LoadError> LineReader::open(const std::filesystem::path& path, size_t buffer_bytes) {
  Result<zos::File> file = open_input_file(path);
  if (!file) return LoadError::read_failed(file.err().text);
  file_ = std::move(*file);
  buf_.resize(buffer_bytes);
  return std::nullopt;
}

bool LineReader::read_more() {
  if (begin_ > 0) {
    std::memmove(buf_.data(), buf_.data() + begin_, end_ - begin_);
    end_ -= begin_;
    begin_ = 0;
  }
  // The unread bytes have just been moved to the front, so the buffer doubles when one unfinished
  // line fills it. The starting size must not be zero, as doubling would leave it zero.
  if (end_ == buf_.size()) buf_.resize(buf_.size() * 2);
  for (;;) {
    size_t n = 0;
    std::string error;
    if (!zos::read_some(file_.fd(), buf_.data() + end_, buf_.size() - end_, n, error)) {
      error_ = LoadError::read_failed(error);
      return false;
    }
    if (n == 0) {
      eof_ = true;
      break;
    }
    end_ += n;
    // The mark is looked for once three bytes (or the whole file) are in.
    if (!at_start_ || end_ >= text_scan::kUtf8Bom.size()) break;
  }
  if (at_start_) {
    at_start_ = false;
    if (std::string_view(buf_.data(), end_).starts_with(text_scan::kUtf8Bom))
      begin_ = text_scan::kUtf8Bom.size();
  }
  return true;
}

bool LineReader::next(Line& line) {
  size_t scanned = 0;  // bytes after begin_ known to hold no line feed
  for (;;) {
    const char* b = buf_.data() + begin_;
    const size_t have = end_ - begin_;
    if (const void* nl = std::memchr(b + scanned, '\n', have - scanned)) {
      const size_t n = static_cast<size_t>(static_cast<const char*>(nl) - b);
      line.text = std::string_view(b, n);
      line.bytes = n + 1;
      begin_ += n + 1;
      return true;
    }
    // The count is relative to begin_, so it stays right after read_more() shifts the bytes: 4096
    // bytes without a line feed are not searched again.
    scanned = have;
    if (eof_) {
      if (have == 0) return false;
      line.text = std::string_view(b, have);
      line.bytes = have;
      begin_ = end_;
      return true;
    }
    if (have >= kMaxLineBytes) return skip_long_line(line);
    if (!read_more()) return false;
  }
}

bool LineReader::skip_long_line(Line& line) {
  line.text = {};
  line.bytes = 0;
  for (;;) {
    const char* b = buf_.data() + begin_;
    const size_t have = end_ - begin_;
    if (const void* nl = std::memchr(b, '\n', have)) {
      const size_t n = static_cast<size_t>(static_cast<const char*>(nl) - b) + 1;
      line.bytes += n;
      begin_ += n;
      return true;
    }
    line.bytes += have;
    // The bytes are counted and then dropped, so the rest of the line is read into the same space
    // and the buffer grows no further.
    begin_ = end_ = 0;
    if (eof_) return true;
    if (!read_more()) return false;
  }
}

}  // namespace zelphar
