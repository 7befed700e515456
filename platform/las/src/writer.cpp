/*
 * Writes a LAS or LAZ file in one pass, with a zero-count header first and the true one at the
 * end. Creation settles the variable length records and the start of the point data, after which
 * points arrive encoded one by one or as ready records. Both ways update the same counts, return
 * histogram and raw bounds, and compressed single points gather in a buffer that is emptied before
 * ready records go out, keeping their order. Closing finishes the compressed data, appends the
 * extended records, rewrites the header and flushes to disk, so without it the header still says
 * zero points.
 */
#include "las/writer.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "os/files.h"

namespace las {

namespace {

constexpr size_t kIoBufferBytes = 8192;
// Single points are handed to the LAZ writer in groups of this many, not one call per point.
constexpr uint64_t kLazPendingPoints = 50'000;
constexpr uint16_t kWaveformRecordId = 65535;
constexpr uint16_t kInternalWaveformBit = 0x02;
constexpr const char* kLasfSpec = "LASF_Spec";

std::string os_text(int err) {
  return std::strerror(err);
}

bool is_laz_vlr(const Vlr& v) {
  return v.user_id == kLazVlrUserId && v.record_id == kLazVlrRecordId;
}
// COPC records describe the source's compressed layout, which a new file does not keep.
bool is_copc(const Vlr& v) {
  return v.user_id == kCopcUserId;
}

// Pads with zeros and cuts text that is too long. Text of exactly len bytes gets no terminator,
// which fixed_text() in the reader allows for.
void put_fixed(uint8_t* dst, size_t len, const std::string& s) {
  std::memset(dst, 0, len);
  std::memcpy(dst, s.data(), std::min(len, s.size()));
}

}  // namespace

std::unique_ptr<Writer> Writer::create(const std::string& path, Header header, bool compress,
                                       std::string& error) {
  std::optional<zos::File> file = zos::open_for_writing(path, error);
  if (!file) return nullptr;
  std::FILE* f = zos::open_stream(std::move(*file), "wb", error);
  if (!f) return nullptr;
  return create(f, std::move(header), compress, error);
}

std::unique_ptr<Writer> Writer::create(std::FILE* file, Header header, bool compress, std::string& error) {
  std::unique_ptr<Writer> w(new Writer());
  // The Writer owns the stream from here, so each early return below closes it.
  w->file_ = file;
  // Has to precede any output on the stream.
  std::setvbuf(file, nullptr, _IOFBF, kIoBufferBytes);
  Header& h = w->header_;
  h = std::move(header);
  if (h.version_major != 1 || h.version_minor > 4) {
    error = "LASの版" + std::to_string(h.version_major) + "." + std::to_string(h.version_minor) +
            "では書けません";
    return nullptr;
  }
  if (!make_layout(h.point_format, h.record_length, w->layout_, error)) return nullptr;
  // A LAZ record carried over from the source describes the source's compression; a compressed
  // file gets its own one below.
  std::erase_if(h.vlrs, [](const Vlr& v) { return is_laz_vlr(v) || is_copc(v); });
  std::erase_if(h.evlrs, is_copc);
  // Versions before 1.4 have no extended records, so these are dropped without an error.
  if (h.version_minor < 4) h.evlrs.clear();
  h.compressed = compress;
  LazParams params;
  if (compress) {
    if (!default_laz_params(h.point_format, h.record_length, params, error)) return nullptr;
    Vlr v;
    v.user_id = kLazVlrUserId;
    v.record_id = kLazVlrRecordId;
    v.description = "laz-compressed points";
    v.data = serialize_laz_params(params);
    v.data_length = v.data.size();
    // Added before the sizes are summed, because the point data offset must include it.
    h.vlrs.push_back(std::move(v));
  }
  h.header_size = standard_header_size(h.version_minor);
  uint64_t offset = h.header_size;
  for (const Vlr& v : h.vlrs) {
    // The length field of such a record has 16 bits, so 65,535 bytes is the most it can state.
    if (v.data.size() > UINT16_MAX) {
      error = "可変長レコードが大きすぎます";
      return nullptr;
    }
    offset += kVlrHeaderSize + v.data.size();
  }
  if (offset > UINT32_MAX) {
    error = "可変長レコードが大きすぎます";
    return nullptr;
  }
  h.offset_to_point_data = static_cast<uint32_t>(offset);
  h.vlr_count = static_cast<uint32_t>(h.vlrs.size());
  // The header may come from another file; its counts must not survive into this one.
  h.point_count = 0;
  h.points_by_return = {};
  h.start_of_evlr = 0;
  h.evlr_count = 0;

  // Placeholder header; close() rewrites it with the final counts.
  const std::vector<uint8_t> head = serialize_header(h);
  if (!w->write_bytes(head.data(), head.size(), error)) return nullptr;
  for (const Vlr& v : h.vlrs) {
    uint8_t vh[kVlrHeaderSize] = {};
    // The same field offsets as read_vlrs() uses: user id at 2, record id at 18, length at 20,
    // description at 22.
    put_fixed(vh + 2, 16, v.user_id);
    std::memcpy(vh + 18, &v.record_id, 2);
    const uint16_t len = static_cast<uint16_t>(v.data.size());
    std::memcpy(vh + 20, &len, 2);
    put_fixed(vh + 22, 32, v.description);
    if (!w->write_bytes(vh, sizeof vh, error) || !w->write_bytes(v.data.data(), v.data.size(), error))
      return nullptr;
  }
  if (compress) {
    // Sends the header and records out before the LAZ writer takes the stream position as its
    // start.
    if (std::fflush(file) != 0) {
      error = os_text(errno);
      return nullptr;
    }
    w->laz_ = create_laz_writer(file, h.record_length, params, error);
    if (!w->laz_) return nullptr;
  }
  // A single scratch record that write_point() reuses for each point.
  w->one_.resize(h.record_length);
  return w;
}

Writer::~Writer() {
  if (file_) std::fclose(file_);
}

bool Writer::write_bytes(const void* p, size_t n, std::string& error) {
  // An empty vector may give a null pointer, so nothing is passed to fwrite for zero bytes.
  if (n > 0 && std::fwrite(p, 1, n, file_) != n) {
    error = os_text(errno);
    return false;
  }
  return true;
}

// Works on the stored integers, so the bounds match what a reader will decode, not the coordinates
// before rounding.
void Writer::account(std::span<const uint8_t> records, uint64_t n) {
  const bool ext = is_extended_format(header_.point_format);
  const size_t rl = header_.record_length;
  const uint8_t* rec = records.data();
  for (uint64_t i = 0; i < n; ++i, rec += rl) {
    for (int a = 0; a < 3; ++a) {
      const int32_t v = read_i32(rec + 4 * a);
      raw_min_[a] = std::min(raw_min_[a], v);
      raw_max_[a] = std::max(raw_max_[a], v);
    }
    const uint8_t rn = record_return_number(rec, ext);
    // Return numbers run from 1 and index the array from 0. A return number of 0 counts in the
    // total but in no slot.
    if (rn >= 1 && rn <= 15) ++by_return_[rn - 1];
  }
  count_ += n;
}

bool Writer::write_records(std::span<const uint8_t> records, uint64_t n, std::string& error) {
  if (closed_) {
    error = "閉じたファイルには書けません";
    return false;
  }
  if (records.size() != n * header_.record_length) {
    error = "点の記録の長さが合いません";
    return false;
  }
  // Points from write_point() may still be waiting; they came first and must be written first.
  if (!flush_pending(error)) return false;
  account(records, n);
  if (laz_) return laz_->write(records, n, error);
  return write_bytes(records.data(), records.size(), error);
}

bool Writer::write_point(const Point& p, std::string& error) {
  if (closed_) {
    error = "閉じたファイルには書けません";
    return false;
  }
  // Encoding comes before counting, so a refused point leaves the counts and bounds untouched.
  if (!encode_point(p, layout_, header_.scaling, one_.data(), error)) return false;
  account(one_, 1);
  if (!laz_) return write_bytes(one_.data(), one_.size(), error);
  pending_.insert(pending_.end(), one_.begin(), one_.end());
  if (++pending_n_ >= kLazPendingPoints) return flush_pending(error);
  return true;
}

// Points wait here only when laz_ exists, since write_point() writes uncompressed ones at once.
// That makes the unchecked use of laz_ below valid.
bool Writer::flush_pending(std::string& error) {
  if (pending_n_ == 0) return true;
  const bool ok = laz_->write(pending_, pending_n_, error);
  pending_.clear();
  pending_n_ = 0;
  return ok;
}

// Called by close() once the point data is complete. Failures leave the loop by break instead of
// returning, so that the source stream is closed at the end.
bool Writer::write_evlrs(std::string& error) {
  std::FILE* source = nullptr;
  bool ok = true;
  for (const Vlr& v : header_.evlrs) {
    const uint64_t at = static_cast<uint64_t>(zos::tell_stream(file_));
    // The header must point at the start of this record's own header, so the position is taken
    // before writing it.
    if (v.user_id == kLasfSpec && v.record_id == kWaveformRecordId) header_.start_of_waveform = at;
    uint8_t eh[kEvlrHeaderSize] = {};
    put_fixed(eh + 2, 16, v.user_id);
    std::memcpy(eh + 18, &v.record_id, 2);
    std::memcpy(eh + 20, &v.data_length, 8);
    put_fixed(eh + 28, 32, v.description);
    if (!(ok = write_bytes(eh, sizeof eh, error))) break;
    if (v.in_memory()) {
      if (!(ok = write_bytes(v.data.data(), v.data.size(), error))) break;
      continue;
    }
    // A large record is copied from the file it was read from.
    if (!source && !(source = zos::open_reading_stream(header_.source_path, error))) {
      ok = false;
      break;
    }
    std::vector<uint8_t> buf(1 << 20);
    if (!zos::seek_stream(source, v.source_offset)) {
      error = os_text(errno);
      ok = false;
      break;
    }
    // Copies in pieces of 1 MiB: a record of 2.5 MiB takes two full pieces and one of half that
    // size.
    for (uint64_t left = v.data_length; left > 0 && ok;) {
      const size_t n = static_cast<size_t>(std::min<uint64_t>(left, buf.size()));
      if (std::fread(buf.data(), 1, n, source) != n) {
        error = "元ファイルの拡張可変長レコードを読めませんでした";
        ok = false;
      } else {
        ok = write_bytes(buf.data(), n, error);
        left -= n;
      }
    }
    if (!ok) break;
  }
  if (source) std::fclose(source);
  return ok;
}

bool Writer::close(std::string& error) {
  if (closed_) return true;
  // Set before the work, so no more points are accepted even if a later step fails.
  closed_ = true;
  if (!flush_pending(error)) return false;
  // The chunk table has to follow the last chunk directly, before any extended record is written.
  if (laz_ && !laz_->finish(error)) return false;
  // The point count has only 32 bits before version 1.4.
  if (header_.version_minor < 4 && count_ > UINT32_MAX) {
    error = "LAS 1." + std::to_string(header_.version_minor) + "には4,294,967,295点までしか書けません";
    return false;
  }
  Header& h = header_;
  h.point_count = count_;
  h.points_by_return = by_return_;
  for (int a = 0; a < 3; ++a) {
    // With no points the raw bounds were never updated and would give meaningless limits.
    if (count_ == 0) {
      h.min[a] = h.max[a] = 0;
      continue;
    }
    const double lo = raw_min_[a] * h.scaling.scale[a] + h.scaling.offset[a];
    const double hi = raw_max_[a] * h.scaling.scale[a] + h.scaling.offset[a];
    // A negative scale turns the order around, so the smaller product is chosen afterwards. With
    // scale 0.001 and offset 500000, raw 0 to 9000 gives 500000 to 500009.
    h.min[a] = std::min(lo, hi);
    h.max[a] = std::max(lo, hi);
  }
  if (h.version_minor >= 3) {
    // The copied value refers to the source file. write_evlrs() sets it again if this file gets a
    // waveform record.
    h.start_of_waveform = 0;
    h.global_encoding &= static_cast<uint16_t>(~kInternalWaveformBit);
  }
  if (!h.evlrs.empty()) {
    if (std::fflush(file_) != 0) {
      error = os_text(errno);
      return false;
    }
    h.start_of_evlr = static_cast<uint64_t>(zos::tell_stream(file_));
    h.evlr_count = static_cast<uint32_t>(h.evlrs.size());
    if (!write_evlrs(error)) return false;
    if (h.start_of_waveform != 0) h.global_encoding |= kInternalWaveformBit;
  }
  // Serialized only now, because writing the extended records can still change start_of_waveform
  // and its flag.
  const std::vector<uint8_t> head = serialize_header(h);
  if (std::fflush(file_) != 0 || !zos::seek_stream(file_, 0)) {
    error = os_text(errno);
    return false;
  }
  if (!write_bytes(head.data(), head.size(), error)) return false;
  if (std::fflush(file_) != 0) {
    error = os_text(errno);
    return false;
  }
  // The stream's buffer was emptied just above; this pushes the data on from the system to the
  // disk.
  if (!zos::flush_to_disk(zos::stream_descriptor(file_), error)) return false;
  std::FILE* f = file_;
  // Cleared before fclose, which ends the stream even when it fails; otherwise the destructor
  // would close it twice.
  file_ = nullptr;
  if (std::fclose(f) != 0) {
    error = os_text(errno);
    return false;
  }
  return true;
}

}  // namespace las
