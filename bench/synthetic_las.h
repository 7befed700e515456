#pragma once
// Synthetic LAS/LAZ files for the benchmarks, written in chunks of 1,000,000 records.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "las/writer.h"

namespace bench {

inline constexpr uint64_t kWriteChunk = 1'000'000;

// n records made by fill(record, layout, index) under header h; compressed when asked.
// False after printing the writer's text.
template <class Fill>
bool write_las_records(const std::string& path, const las::Header& h, bool compress, uint64_t n,
                       Fill&& fill) {
  std::string error;
  auto w = las::Writer::create(path, h, compress, error);
  if (!w) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return false;
  }
  const las::RecordLayout& l = w->layout();
  std::vector<uint8_t> buf;
  for (uint64_t done = 0; done < n;) {
    const uint64_t m = std::min(kWriteChunk, n - done);
    buf.assign(m * l.record_length, 0);
    for (uint64_t i = 0; i < m; ++i) fill(buf.data() + i * l.record_length, l, done + i);
    if (!w->write_records(buf, m, error)) {
      std::fprintf(stderr, "%s\n", error.c_str());
      return false;
    }
    done += m;
  }
  if (!w->close(error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return false;
  }
  return true;
}

// n points with colour in a 2 km square, classes 1 and 2: point format 3 (LAS 1.2) or
// 7 (LAS 1.4).
inline bool write_synthetic_las(const std::string& path, uint8_t format, uint8_t minor, uint64_t n) {
  las::Header h = las::default_header(format, minor);
  h.scaling.scale[0] = h.scaling.scale[1] = h.scaling.scale[2] = 0.001;
  h.scaling.offset[0] = -40000;
  h.scaling.offset[1] = 10000;
  uint64_t s = 99;
  return write_las_records(path, h, false, n, [&](uint8_t* rec, const las::RecordLayout& l, uint64_t) {
    s = s * 6364136223846793005ULL + 1442695040888963407ULL;
    const int32_t xyz[3] = {static_cast<int32_t>((s >> 40) % 2000000),
                            static_cast<int32_t>((s >> 20) % 2000000), static_cast<int32_t>(s % 100000)};
    std::memcpy(rec, xyz, 12);
    rec[14] = minor >= 4 ? 0x11 : 0x09;
    rec[minor >= 4 ? 16 : 15] = static_cast<uint8_t>(1 + (s >> 60) % 2);
    const uint16_t rgb[3] = {static_cast<uint16_t>(s >> 48), static_cast<uint16_t>(s >> 32), 1000};
    std::memcpy(rec + l.rgb, rgb, 6);
  });
}

}  // namespace bench
