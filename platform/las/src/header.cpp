#include "las/header.h"

#include <chrono>
#include <cstring>

namespace las {

namespace {

constexpr const char* kProgramName = "Zelphar";

template <class T>
T get(std::span<const uint8_t> b, size_t at) {
  T v;
  std::memcpy(&v, b.data() + at, sizeof v);
  return v;
}

template <class T>
void put(std::vector<uint8_t>& b, size_t at, T v) {
  std::memcpy(b.data() + at, &v, sizeof v);
}

std::string fixed_text(std::span<const uint8_t> b, size_t at, size_t len) {
  const char* p = reinterpret_cast<const char*>(b.data() + at);
  size_t n = 0;
  while (n < len && p[n] != '\0') ++n;
  return std::string(p, n);
}

void put_text(std::vector<uint8_t>& b, size_t at, size_t len, const std::string& s) {
  std::memcpy(b.data() + at, s.data(), s.size() < len ? s.size() : len);
}

}  // namespace

uint16_t standard_header_size(uint8_t version_minor) {
  if (version_minor >= 4) return kHeaderSize14;
  if (version_minor == 3) return kHeaderSize13;
  return kHeaderSize12;
}

bool parse_header(std::span<const uint8_t> b, Header& h, std::string& error) {
  if (b.size() < 4 || std::memcmp(b.data(), "LASF", 4) != 0) {
    error = "LASファイルではありません（先頭がLASFではありません）";
    return false;
  }
  if (b.size() < kHeaderSize12) {
    error = "ファイルが途中で切れています";
    return false;
  }
  h = Header{};
  h.file_source_id = get<uint16_t>(b, 4);
  h.global_encoding = get<uint16_t>(b, 6);
  std::memcpy(h.project_guid.data(), b.data() + 8, 16);
  h.version_major = b[24];
  h.version_minor = b[25];
  if (h.version_major != 1 || h.version_minor > 4) {
    error = "LASの版" + std::to_string(h.version_major) + "." + std::to_string(h.version_minor) +
            "には対応していません（1.0〜1.4のみ）";
    return false;
  }
  h.system_identifier = fixed_text(b, 26, 32);
  h.generating_software = fixed_text(b, 58, 32);
  h.creation_day = get<uint16_t>(b, 90);
  h.creation_year = get<uint16_t>(b, 92);
  h.header_size = get<uint16_t>(b, 94);
  if (h.header_size < kHeaderSize12) {
    error = "ヘッダーの大きさ（" + std::to_string(h.header_size) + "バイト）が小さすぎます";
    return false;
  }
  h.offset_to_point_data = get<uint32_t>(b, 96);
  if (h.offset_to_point_data < h.header_size) {
    error = "点データの位置がヘッダーの中を指しています";
    return false;
  }
  h.vlr_count = get<uint32_t>(b, 100);
  const uint8_t format_byte = b[104];
  h.compressed = (format_byte & kCompressedBits) != 0;
  h.point_format = format_byte & static_cast<uint8_t>(~kCompressedBits);
  h.record_length = get<uint16_t>(b, 105);
  RecordLayout layout;
  if (!make_layout(h.point_format, h.record_length, layout, error)) return false;
  const uint32_t legacy_count = get<uint32_t>(b, 107);
  h.point_count = legacy_count;
  for (int i = 0; i < 5; ++i) h.points_by_return[i] = get<uint32_t>(b, 111 + 4 * i);
  for (int a = 0; a < 3; ++a) {
    h.scaling.scale[a] = get<double>(b, 131 + 8 * a);
    h.scaling.offset[a] = get<double>(b, 155 + 8 * a);
    h.max[a] = get<double>(b, 179 + 16 * a);
    h.min[a] = get<double>(b, 187 + 16 * a);
  }
  const size_t have = b.size() < h.header_size ? b.size() : h.header_size;
  if (h.version_minor >= 3 && have >= kHeaderSize13) h.start_of_waveform = get<uint64_t>(b, 227);
  if (h.version_minor >= 4 && have >= kHeaderSize14) {
    h.start_of_evlr = get<uint64_t>(b, 235);
    h.evlr_count = get<uint32_t>(b, 243);
    const uint64_t count64 = get<uint64_t>(b, 247);
    // Writers of 1.4 that fill only the legacy fields leave the 64-bit ones zero.
    if (count64 > 0 || legacy_count == 0) {
      h.point_count = count64;
      for (int i = 0; i < 15; ++i) h.points_by_return[i] = get<uint64_t>(b, 255 + 8 * i);
    }
  }
  return true;
}

std::vector<uint8_t> serialize_header(const Header& h) {
  const uint16_t size = h.header_size < standard_header_size(h.version_minor)
                            ? standard_header_size(h.version_minor)
                            : h.header_size;
  std::vector<uint8_t> b(size, 0);
  std::memcpy(b.data(), "LASF", 4);
  put<uint16_t>(b, 4, h.file_source_id);
  put<uint16_t>(b, 6, h.global_encoding);
  std::memcpy(b.data() + 8, h.project_guid.data(), 16);
  b[24] = h.version_major;
  b[25] = h.version_minor;
  put_text(b, 26, 32, h.system_identifier);
  put_text(b, 58, 32, h.generating_software);
  put<uint16_t>(b, 90, h.creation_day);
  put<uint16_t>(b, 92, h.creation_year);
  put<uint16_t>(b, 94, size);
  put<uint32_t>(b, 96, h.offset_to_point_data);
  put<uint32_t>(b, 100, h.vlr_count);
  b[104] = static_cast<uint8_t>(h.point_format | (h.compressed ? 0x80 : 0));
  put<uint16_t>(b, 105, h.record_length);
  // The legacy counts are zero where they cannot hold the count, and always for the
  // extended formats, as LAS 1.4 asks.
  const bool legacy_ok =
      h.point_count <= UINT32_MAX && !(h.version_minor >= 4 && is_extended_format(h.point_format));
  put<uint32_t>(b, 107, legacy_ok ? static_cast<uint32_t>(h.point_count) : 0);
  for (int i = 0; i < 5; ++i) {
    const uint64_t n = h.points_by_return[i];
    put<uint32_t>(b, 111 + 4 * i, legacy_ok && n <= UINT32_MAX ? static_cast<uint32_t>(n) : 0);
  }
  for (int a = 0; a < 3; ++a) {
    put<double>(b, 131 + 8 * a, h.scaling.scale[a]);
    put<double>(b, 155 + 8 * a, h.scaling.offset[a]);
    put<double>(b, 179 + 16 * a, h.max[a]);
    put<double>(b, 187 + 16 * a, h.min[a]);
  }
  if (size >= kHeaderSize13) put<uint64_t>(b, 227, h.start_of_waveform);
  if (size >= kHeaderSize14) {
    put<uint64_t>(b, 235, h.start_of_evlr);
    put<uint32_t>(b, 243, h.evlr_count);
    put<uint64_t>(b, 247, h.point_count);
    for (int i = 0; i < 15; ++i) put<uint64_t>(b, 255 + 8 * i, h.points_by_return[i]);
  }
  return b;
}

Header default_header(uint8_t format, uint8_t version_minor) {
  Header h;
  h.version_major = 1;
  h.version_minor = version_minor;
  h.point_format = format;
  h.record_length = base_record_length(format);
  h.header_size = standard_header_size(version_minor);
  h.offset_to_point_data = h.header_size;
  h.system_identifier = kProgramName;
  h.generating_software = kProgramName;
  if (version_minor >= 4 && is_extended_format(format)) h.global_encoding |= kGlobalEncodingWkt;
  // Today in UTC, from the clock alone: no time-zone data involved.
  const auto today = std::chrono::floor<std::chrono::days>(std::chrono::system_clock::now());
  const std::chrono::year_month_day date{today};
  const std::chrono::sys_days new_year{date.year() / std::chrono::January / 1};
  h.creation_day = static_cast<uint16_t>((today - new_year).count() + 1);
  h.creation_year = static_cast<uint16_t>(static_cast<int>(date.year()));
  return h;
}

}  // namespace las
