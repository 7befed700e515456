/*
 * Opens a LAS or LAZ file, or one lying inside a larger file, and hands out its point records in
 * sequence or by position. Opening clamps the window to the real file, parses the header, collects
 * the variable length records and then either creates a LAZ reader or leaves the stream at the
 * first record. Sequential reads depend on that stream position and on a running count of records
 * read, while positioned reads work out their own offset. Damaged variable length records are
 * dropped quietly, but a damaged header or layout stops the opening.
 */
#include "las/reader.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "os/files.h"

namespace las {

namespace {

constexpr size_t kIoBufferBytes = 8192;
constexpr const char* kTruncated = "ファイルが途中で切れています";

std::string os_text(int err) {
  return std::strerror(err);
}

// Closes the stream on every early return until Reader::open() releases it.
struct FileCloser {
  void operator()(std::FILE* f) const {
    if (f) std::fclose(f);
  }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

// The open file and where its LAS file lies in it: positions below are of the LAS file.
struct Source {
  FilePtr file;
  uint64_t base = 0, size = 0;
};

bool open_for_reading(const std::string& path, FileWindow window, Source& out, std::string& error) {
  // A FIFO or folder under the chosen name is refused without waiting on it.
  std::optional<zos::File> file = zos::open_for_reading(path, error);
  if (!file) return false;
  const uint64_t outer = zos::query_open(file->fd()).size;
  // Clamping the offset first keeps the subtraction below from wrapping. A window of offset 333
  // and length 1000 in a 1200-byte file gives base 333 and size 867; an offset past the end gives
  // size 0.
  out.base = std::min(window.offset, outer);
  out.size = std::min(window.length, outer - out.base);
  out.file.reset(zos::open_stream(std::move(*file), "rb", error));
  if (!out.file) return false;
  // Must come before the first read or seek on the stream.
  std::setvbuf(out.file.get(), nullptr, _IOFBF, kIoBufferBytes);
  return true;
}

bool read_at(const Source& s, uint64_t pos, void* dst, size_t n, std::string& error) {
  // Written as a subtraction because pos + n could wrap for positions taken from a damaged file.
  if (pos > s.size || n > s.size - pos) {
    error = kTruncated;
    return false;
  }
  std::FILE* f = s.file.get();
  if (!zos::seek_stream(f, s.base + pos)) {
    error = os_text(errno);
    return false;
  }
  if (n > 0 && std::fread(dst, 1, n, f) != n) {
    // The range was checked above, so a short read without a stream error means the file ends
    // earlier than its size said.
    error = std::ferror(f) ? os_text(errno) : kTruncated;
    return false;
  }
  return true;
}

// Text fields are padded with zeros, but one that fills its whole width has no terminator, so the
// width bounds the scan.
std::string fixed_text(const uint8_t* p, size_t len) {
  size_t n = 0;
  while (n < len && p[n] != 0) ++n;
  return std::string(reinterpret_cast<const char*>(p), n);
}

// Stops at the first record that does not fit or cannot be read and keeps those before it, so the
// points stay readable.
void read_vlrs(const Source& f, Header& h) {
  uint64_t pos = h.header_size;
  const uint64_t end = h.offset_to_point_data < h.file_size ? h.offset_to_point_data : h.file_size;
  std::string ignored;
  // The space left bounds the loop as well as the count: each pass moves at least one record
  // header forward, so an absurd vlr_count ends at the point data.
  for (uint32_t i = 0; i < h.vlr_count && pos + kVlrHeaderSize <= end; ++i) {
    uint8_t head[kVlrHeaderSize];
    if (!read_at(f, pos, head, sizeof head, ignored)) return;
    Vlr v;
    v.user_id = fixed_text(head + 2, 16);
    std::memcpy(&v.record_id, head + 18, 2);
    uint16_t len;
    std::memcpy(&len, head + 20, 2);
    v.description = fixed_text(head + 22, 32);
    if (pos + kVlrHeaderSize + len > end) return;
    v.data.resize(len);
    v.data_length = len;
    v.source_offset = pos + kVlrHeaderSize;
    if (!read_at(f, v.source_offset, v.data.data(), len, ignored)) return;
    h.vlrs.push_back(std::move(v));
    pos += kVlrHeaderSize + len;
  }
}

void read_evlrs(const Source& f, Header& h) {
  if (h.version_minor < 4 || h.start_of_evlr == 0 || h.evlr_count == 0) return;
  uint64_t pos = h.start_of_evlr;
  std::string ignored;
  // The first comparison guards the subtraction after it, as start_of_evlr comes from the file and
  // may lie past its end.
  for (uint32_t i = 0; i < h.evlr_count && pos <= h.file_size && h.file_size - pos >= kEvlrHeaderSize; ++i) {
    uint8_t head[kEvlrHeaderSize];
    if (!read_at(f, pos, head, sizeof head, ignored)) return;
    Vlr v;
    v.user_id = fixed_text(head + 2, 16);
    std::memcpy(&v.record_id, head + 18, 2);
    std::memcpy(&v.data_length, head + 20, 8);
    v.description = fixed_text(head + 28, 32);
    v.source_offset = pos + kEvlrHeaderSize;
    // The loop condition ensured that the header fits, so source_offset is within the file and
    // this cannot wrap.
    if (v.data_length > h.file_size - v.source_offset) return;
    // A larger record keeps only its length and position, with data left empty.
    if (v.data_length <= kMaxEvlrInMemory) {
      v.data.resize(v.data_length);
      if (!read_at(f, v.source_offset, v.data.data(), v.data.size(), ignored)) return;
    }
    pos = v.source_offset + v.data_length;
    h.evlrs.push_back(std::move(v));
  }
}

bool read_header_from(const Source& f, const std::string& path, Header& h, std::string& error) {
  const uint64_t size = f.size;
  uint8_t head[kHeaderSize14] = {};
  // A file shorter than the largest header is still passed on at its real length, so
  // parse_header() can judge it.
  const size_t want = size < sizeof head ? static_cast<size_t>(size) : sizeof head;
  if (!read_at(f, 0, head, want, error)) return false;
  if (!parse_header(std::span<const uint8_t>(head, want), h, error)) return false;
  // The record readers below use file_size as their limit, so it has to be set first.
  h.file_size = size;
  h.source_path = path;
  read_vlrs(f, h);
  read_evlrs(f, h);
  return true;
}

// The pointer leads into h.vlrs and is good only while that vector is unchanged.
const Vlr* find_laz_vlr(const Header& h) {
  for (const Vlr& v : h.vlrs)
    if (v.user_id == kLazVlrUserId && v.record_id == kLazVlrRecordId) return &v;
  return nullptr;
}

}  // namespace

bool read_header(const std::string& path, Header& out, std::string& error, FileWindow window) {
  Source f;
  if (!open_for_reading(path, window, f, error)) return false;
  return read_header_from(f, path, out, error);
}

std::unique_ptr<Reader> Reader::open(const std::string& path, bool parallel, std::string& error,
                                     FileWindow window) {
  Source f;
  if (!open_for_reading(path, window, f, error)) return nullptr;
  const uint64_t size = f.size;
  std::unique_ptr<Reader> r(new Reader());
  if (!read_header_from(f, path, r->header_, error)) return nullptr;
  const Header& h = r->header_;
  if (!make_layout(h.point_format, h.record_length, r->layout_, error)) return nullptr;
  if (h.compressed) {
    const Vlr* v = find_laz_vlr(h);
    if (!v) {
      error = "LAZの圧縮情報（laszip encoded）がありません";
      return nullptr;
    }
    LazParams params;
    if (!parse_laz_params(v->data, params, error)) return nullptr;
    if (h.offset_to_point_data > size) {
      error = kTruncated;
      return nullptr;
    }
    // The LAZ reader gets the path and the window rather than this stream, so it counts positions
    // from the same base.
    r->laz_ = open_laz_reader(path, h.offset_to_point_data, h.point_count, h.record_length, params, parallel,
                              error, {f.base, f.size});
    if (!r->laz_) return nullptr;
  } else if (!zos::seek_stream(f.file.get(), f.base + h.offset_to_point_data)) {
    error = os_text(errno);
    return nullptr;
  }
  r->base_ = f.base;
  // Ownership passes only after the last failure exit; until then the local Source closes the
  // stream.
  r->file_ = f.file.release();
  return r;
}

Reader::~Reader() {
  if (file_) std::fclose(file_);
}

// Success with n at 0 means the end of the data. n may also be less than asked for when the file
// holds fewer records than its header states.
bool Reader::read(uint64_t max_points, std::vector<uint8_t>& out, uint64_t& n, std::string& error) {
  n = 0;
  // Cannot wrap: both branches below add at most want to read_.
  const uint64_t left = header_.point_count - read_;
  const uint64_t want = max_points < left ? max_points : left;
  if (want == 0) {
    out.clear();
    return true;
  }
  if (laz_) {
    if (!laz_->read(want, out, n, error)) return false;
    // The decoder's count and buffer must agree before read_ moves on, or later positions would be
    // wrong.
    if (n > want || out.size() != n * header_.record_length) {
      error = "LAZの点データを正しく展開できませんでした";
      return false;
    }
    read_ += n;
    return true;
  }
  const uint64_t rl = header_.record_length;
  const uint64_t start = header_.offset_to_point_data;
  // Counts whole records only. If the header claims 4,294,967,295 points and the file holds 1065,
  // the first large read gives 1065 and the next gives 0.
  const uint64_t in_file = header_.file_size > start ? (header_.file_size - start) / rl : 0;
  const uint64_t avail = in_file > read_ ? in_file - read_ : 0;
  n = want < avail ? want : avail;
  out.resize(static_cast<size_t>(n * rl));
  if (n > 0 && std::fread(out.data(), 1, out.size(), file_) != out.size()) {
    error = std::ferror(file_) ? os_text(errno) : kTruncated;
    n = 0;
    return false;
  }
  read_ += n;
  return true;
}

// For uncompressed files only. The caller's buffer must hold n records, and the sequential
// position read_ is not changed.
bool Reader::read_records_at(uint64_t first, uint64_t n, uint8_t* out, std::string& error) const {
  const uint64_t rl = header_.record_length;
  if (laz_ || first > header_.point_count || n > header_.point_count - first) {
    error = kTruncated;
    return false;
  }
  const size_t bytes = static_cast<size_t>(n * rl);
  size_t got = 0;
  // The position is absolute in the outer file: base 333, point data at 227 and record 3 of 28
  // bytes give 333 + 227 + 84 = 644.
  if (!zos::read_at(zos::stream_descriptor(file_), base_ + header_.offset_to_point_data + first * rl, out,
                    bytes, got, error))
    return false;
  if (got != bytes) {
    error = kTruncated;
    return false;
  }
  return true;
}

}  // namespace las
