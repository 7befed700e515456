#pragma once
// Reads a file line by line through a fixed buffer. A line is the bytes up to the next
// line feed (not included) or the end of the file. A UTF-8 byte-order mark at the start
// of the file is dropped: kept, it would turn the first field into a non-number and
// lose the first point without a word.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "os/files.h"
#include "zelphar/point_cloud.h"

namespace zelphar {

class LineReader {
 public:
  // Lines longer than this are passed over as no data rather than held in memory.
  static constexpr size_t kMaxLineBytes = 64u << 20;

  LineReader() = default;
  LineReader(const LineReader&) = delete;
  LineReader& operator=(const LineReader&) = delete;

  // Opens the file; the error is ReadFailed with the system's text.
  std::optional<LoadError> open(const std::filesystem::path& path, size_t buffer_bytes);

  struct Line {
    std::string_view text;  // without the line feed; empty for an over-long line
    uint64_t bytes = 0;     // bytes the line took in the file, line feed included
  };

  // False at the end of the file or on a read error (see error()).
  bool next(Line& line);

  const std::optional<LoadError>& error() const { return error_; }

 private:
  bool read_more();  // false on a read error
  bool skip_long_line(Line& line);

  zos::File file_;
  std::vector<char> buf_;
  size_t begin_ = 0, end_ = 0;
  bool eof_ = false;
  bool at_start_ = true;
  std::optional<LoadError> error_;
};

}  // namespace zelphar
