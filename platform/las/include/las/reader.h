#pragma once
// Reading a LAS or LAZ file: the header with its (extended) variable-length records,
// then the point records in chunks, exactly as an uncompressed file stores them. For a
// LAZ file the records come from the LAZ codec; callers see no difference.

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "las/format.h"
#include "las/header.h"
#include "las/laz_codec.h"

namespace las {

// Extended records above this size stay in the file (see Vlr::source_offset).
inline constexpr uint64_t kMaxEvlrInMemory = 16ull << 20;

// Reads the header, the VLRs and the EVLRs of `path` without touching the point data.
// VLRs that run past the start of the point data end the list (some writers state a
// wrong count); so do damaged EVLRs.
// `window`: the LAS file lies inside `path` there (its offsets count from the window's).
bool read_header(const std::string& path, Header& out, std::string& error, FileWindow window = {});

class Reader {
 public:
  // `parallel`: the LAZ codec may decode chunks on the thread pool.
  static std::unique_ptr<Reader> open(const std::string& path, bool parallel, std::string& error,
                                      FileWindow window = {});
  ~Reader();
  Reader(const Reader&) = delete;
  Reader& operator=(const Reader&) = delete;

  const Header& header() const { return header_; }
  const RecordLayout& layout() const { return layout_; }

  // Reads up to `max_points` records into `out` (resized to n × record length). n is
  // below `max_points` only at the end of the stated points or of the file; n == 0
  // means nothing is left. False with a message on a read or decoding error.
  bool read(uint64_t max_points, std::vector<uint8_t>& out, uint64_t& n, std::string& error);

  uint64_t records_read() const { return read_; }

  // Uncompressed files only: records [first, first + n) into `out`, without moving the
  // position read() goes on from. Safe from many threads at once. False with a message
  // when the file ends before them or cannot be read.
  bool read_records_at(uint64_t first, uint64_t n, uint8_t* out, std::string& error) const;

 private:
  Reader() = default;
  Header header_;
  RecordLayout layout_;
  std::FILE* file_ = nullptr;
  uint64_t base_ = 0;  // where the LAS file starts in file_
  std::unique_ptr<LazReader> laz_;
  uint64_t read_ = 0;
};

}  // namespace las
