#pragma once
// A stored (uncompressed) ZIP archive holding one file, written byte by byte, for the
// tests that open a downloaded archive.

#include <cstdint>
#include <fstream>
#include <string>

namespace zelphar_test {

inline uint32_t crc32_of(const std::string& bytes) {
  uint32_t crc = 0xFFFFFFFFu;
  for (unsigned char c : bytes) {
    crc ^= c;
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

inline void put16(std::string& out, uint32_t v) {
  out += static_cast<char>(v & 0xFF);
  out += static_cast<char>((v >> 8) & 0xFF);
}
inline void put32(std::string& out, uint32_t v) {
  put16(out, v & 0xFFFF);
  put16(out, v >> 16);
}

// `name` is UTF-8 (flag bit 11).
inline void write_stored_zip(const std::string& zip, const std::string& name, const std::string& data) {
  const uint32_t crc = crc32_of(data), size = static_cast<uint32_t>(data.size());
  std::string out;
  const auto header = [&](bool central) {
    put32(out, central ? 0x02014b50 : 0x04034b50);
    if (central) put16(out, 20);
    put16(out, 20);
    put16(out, 0x0800);  // the name is UTF-8
    put16(out, 0);       // stored
    put32(out, 0);       // time and date
    put32(out, crc);
    put32(out, size);
    put32(out, size);
    put16(out, static_cast<uint32_t>(name.size()));
    put16(out, 0);
    if (central) {
      put16(out, 0);
      put32(out, 0);
      put32(out, 0);
      put32(out, 0);  // local header offset
    }
    out += name;
  };
  header(false);
  out += data;
  const auto central_at = static_cast<uint32_t>(out.size());
  header(true);
  const auto central_size = static_cast<uint32_t>(out.size()) - central_at;
  put32(out, 0x06054b50);
  put32(out, 0);
  put16(out, 1);
  put16(out, 1);
  put32(out, central_size);
  put32(out, central_at);
  put16(out, 0);
  std::ofstream(zip, std::ios::binary) << out;
}

}  // namespace zelphar_test
