#pragma once
// The work file's header and body as bytes (the record itself is work_records):
// "TPK1", version (1, 2 or 3 read; 3 written), in version 3 the body length, then the
// body sections in a fixed order. Little-endian throughout. The catalogue of embedded
// files after the body is tpk_catalog; the EXT1 area at the end of the body is tpk_ext.

#include <cstdint>
#include <cstring>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "zelphar/point_cloud.h"
#include "zelphar/region.h"
#include "zelphar/result.h"
#include "zelphar/work_records.h"

namespace zelphar {

inline constexpr uint32_t kTpkMagic = 0x314B5054;  // "TPK1"
inline constexpr uint32_t kTpkVersion = 3;
inline constexpr uint64_t kMaxBodyLength = uint64_t{1} << 44;
inline constexpr size_t kTpkHeaderSize = 16;

inline constexpr uint32_t kMaxNameBytes = 1000;
inline constexpr uint32_t kMaxSourceNameBytes = 4096;
inline constexpr uint32_t kMaxTinLayers = 64;
// Per stored TIN layer (the builder's own vertex limit is lower).
inline constexpr uint64_t kMaxTinLayerVertices = 20'000'000;
inline constexpr uint64_t kMaxTinLayerIndices = 60'000'000;
inline constexpr uint32_t kMaxBreaklines = 200'000;
inline constexpr uint32_t kMaxBreaklinePoints = 200'000;
inline constexpr uint32_t kMaxTwoPointMeasurements = 100'000;
inline constexpr uint32_t kMaxColumnRoles = 256;
inline constexpr uint32_t kMaxImportRecords = 1000;
inline constexpr uint64_t kMaxStoredPoints = uint64_t{1} << 40;
inline constexpr uint32_t kMaxClassSettingsBytes = 2'000'000;
inline constexpr uint32_t kMaxFlightRoutes = 64;
inline constexpr uint32_t kFlightRoutePointBudget = 100'000;
inline constexpr uint32_t kMaxMeasurementLines = 1000;
inline constexpr uint32_t kMeasurementPointBudget = 100'000;
inline constexpr double kMaxStoredCoordinate = 1e12;

inline constexpr const char* kTpkTruncatedText =
    "ファイルが途中で終わっています（壊れている可能性があります）";
inline constexpr const char* kTpkCountText = "ファイルの中身の数が大きすぎます（壊れている可能性があります）";
inline constexpr const char* kTpkNotWorkFileText = "作業ファイル（.tpk）ではありません";
inline constexpr const char* kTpkBodySizeText =
    "ファイルの中身の大きさが正しくありません（壊れている可能性があります）";
inline constexpr const char* kNameTooLongText = "名前が長すぎます";

// The longest prefix of at most max_bytes that ends at a character boundary.
std::string_view cut_at_char_boundary(std::string_view text, size_t max_bytes);

// A cursor over body bytes; every read fails with `truncated_text` when too few bytes are left.
class BodyReader {
 public:
  BodyReader(std::span<const uint8_t> bytes, const char* truncated_text, const char* count_text)
      : bytes_(bytes), truncated_(truncated_text), count_(count_text) {}

  size_t left() const { return bytes_.size() - pos_; }
  size_t position() const { return pos_; }
  std::span<const uint8_t> rest() const { return bytes_.subspan(pos_); }
  Error truncated() const { return Error{truncated_}; }
  Error count_error() const { return Error{count_}; }

  Status read_bytes(size_t n, std::span<const uint8_t>& out);
  Status read_u8(uint8_t& v) { return read_raw(&v, 1); }
  Status read_u32(uint32_t& v) { return read_raw(&v, 4); }
  Status read_u64(uint64_t& v) { return read_raw(&v, 8); }
  Status read_f32(float& v) { return read_raw(&v, 4); }
  Status read_f64(double& v) { return read_raw(&v, 8); }
  Status read_point(Vec3d& p) { return read_raw(&p, 24); }
  // u32 byte count (above `limit`: `too_long_text`, before the bytes are looked for) and
  // the bytes, decoded lossily.
  Status read_text(std::string& out, uint32_t limit, const char* too_long_text);
  Status read_name(std::string& out) { return read_text(out, kMaxNameBytes, kNameTooLongText); }
  // count <= limit and count * element_size <= bytes left, else the count error.
  Status check_section_count(uint64_t count, uint64_t element_size, uint64_t limit) const;
  // n elements of plain little-endian data after check_section_count.
  template <class T>
  Status read_array(uint64_t n, uint64_t limit, std::vector<T>& out);

 private:
  Status read_raw(void* dst, size_t n);

  std::span<const uint8_t> bytes_;
  size_t pos_ = 0;
  const char* truncated_;
  const char* count_;
};

// A growing little-endian byte buffer.
class BodyWriter {
 public:
  std::vector<uint8_t>& bytes() { return buf_; }
  void u8(uint8_t v) { buf_.push_back(v); }
  void u32(uint32_t v) { raw(&v, 4); }
  void u64(uint64_t v) { raw(&v, 8); }
  void f32(float v) { raw(&v, 4); }
  void f64(double v) { raw(&v, 8); }
  void point(const Vec3d& p) { raw(&p, 24); }
  void raw(const void* p, size_t n) {
    const auto* b = static_cast<const uint8_t*>(p);
    buf_.insert(buf_.end(), b, b + n);
  }
  // u32 byte count and the bytes of at most `max_bytes` of the text.
  void text(std::string_view s, size_t max_bytes) {
    const size_t n = s.size() < max_bytes ? s.size() : max_bytes;
    u32(static_cast<uint32_t>(n));
    raw(s.data(), n);
  }
  template <class T>
  void array(const std::vector<T>& v) {
    raw(v.data(), v.size() * sizeof(T));
  }

 private:
  std::vector<uint8_t> buf_;
};

// Reads a region in its in-file form: no region (shape 0), or a region that passes validate_region.
Result<std::optional<Region>> read_region(BodyReader& r);

// Header and body of a work file (versions 1 to 3) into a record; catalog stays empty.
Result<WorkFile> parse_work_file_body(std::span<const uint8_t> data);

// The sections of a body of `version` (the bytes after the header); `used` gets how many
// of its bytes they took. A complete body is taken whole.
Result<WorkFile> parse_work_file_sections(uint32_t version, std::span<const uint8_t> body, size_t& used);

// Header and body as version 3; the catalogue is written after them by the save.
std::vector<uint8_t> serialize_work_file(const WorkFile& work);
// An upper estimate of the bytes serialize_work_file needs, to check memory beforehand.
uint64_t estimated_image_size(const WorkFile& work);

// A measurement line the reader accepts: its kind's point count, coordinates within 1e12.
bool measurement_line_valid(const MeasurementLine& line);

template <class T>
Status BodyReader::read_array(uint64_t n, uint64_t limit, std::vector<T>& out) {
  static_assert(std::is_trivially_copyable_v<T>);
  if (auto s = check_section_count(n, sizeof(T), limit); !s.ok()) return s;
  out.resize(static_cast<size_t>(n));
  if (n) std::memcpy(out.data(), bytes_.data() + pos_, static_cast<size_t>(n) * sizeof(T));
  pos_ += static_cast<size_t>(n) * sizeof(T);
  return {};
}

}  // namespace zelphar
