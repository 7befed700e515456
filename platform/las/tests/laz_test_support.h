#pragma once
// Test-only helpers: a minimal LAS header and VLR reader (just enough to find the
// compressed data), SHA-256, a small JSON reader for the manifest, and file helpers.

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <variant>
#include <vector>

#include "las/laz_codec.h"
#include "manifest_scan.h"
#include "os/private_folder.h"

namespace laztest {

inline std::vector<uint8_t> read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

inline void write_file(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

inline uint64_t le(const std::vector<uint8_t>& b, size_t at, int n) {
  uint64_t v = 0;
  for (int i = 0; i < n; ++i) v |= static_cast<uint64_t>(b[at + i]) << (8 * i);
  return v;
}

struct Vlr {
  std::string user_id;
  uint16_t record_id = 0;
  size_t data_offset = 0, length = 0;
};

struct LasFile {
  uint8_t version_minor = 0;
  uint8_t point_format = 0;
  bool compressed = false;
  uint16_t header_size = 0, record_length = 0;
  uint32_t point_data_offset = 0;
  uint64_t point_count = 0;
  std::vector<Vlr> vlrs;
  std::optional<las::LazParams> laz;
};

// Reads the header and VLRs of a LAS/LAZ file held in `b`; nullopt when it is not LAS.
inline std::optional<LasFile> parse_las(const std::vector<uint8_t>& b) {
  if (b.size() < 227 || std::memcmp(b.data(), "LASF", 4) != 0) return std::nullopt;
  LasFile f;
  f.version_minor = b[25];
  f.header_size = static_cast<uint16_t>(le(b, 94, 2));
  f.point_data_offset = static_cast<uint32_t>(le(b, 96, 4));
  uint32_t nvlr = static_cast<uint32_t>(le(b, 100, 4));
  f.point_format = b[104] & 0x3F;
  f.compressed = (b[104] & 0xC0) != 0;
  f.record_length = static_cast<uint16_t>(le(b, 105, 2));
  f.point_count = le(b, 107, 4);
  if (f.version_minor >= 4 && f.header_size >= 375 && b.size() >= 255) {
    uint64_t c64 = le(b, 247, 8);
    if (c64) f.point_count = c64;
  }
  size_t pos = f.header_size;
  for (uint32_t i = 0; i < nvlr && pos + 54 <= b.size(); ++i) {
    Vlr v;
    v.user_id = std::string(reinterpret_cast<const char*>(&b[pos + 2]),
                            strnlen(reinterpret_cast<const char*>(&b[pos + 2]), 16));
    v.record_id = static_cast<uint16_t>(le(b, pos + 18, 2));
    v.length = le(b, pos + 20, 2);
    v.data_offset = pos + 54;
    pos += 54 + v.length;
    if (pos > b.size()) break;
    if (v.user_id == las::kLazVlrUserId && v.record_id == las::kLazVlrRecordId) {
      las::LazParams p;
      std::string error;
      if (las::parse_laz_params(std::span(b.data() + v.data_offset, v.length), p, error)) f.laz = p;
    }
    f.vlrs.push_back(v);
  }
  return f;
}

// Decodes every record of a LAZ file with our reader; false with the reader's message.
inline bool decode_all(const std::string& path, const LasFile& f, bool parallel,
                       std::vector<uint8_t>& records, std::string& error, uint64_t step = 1000000) {
  records.clear();
  auto reader = las::open_laz_reader(path, f.point_data_offset, f.point_count, f.record_length, *f.laz,
                                     parallel, error);
  if (!reader) return false;
  std::vector<uint8_t> chunk;
  uint64_t n = 0, total = 0;
  while (total < f.point_count) {
    if (!reader->read(step, chunk, n, error)) return false;
    if (n == 0) {
      error = "empty read";
      return false;
    }
    records.insert(records.end(), chunk.begin(), chunk.end());
    total += n;
  }
  return true;
}

using las_test::Sha256;

// Just enough JSON for the manifest: objects, arrays, strings, numbers, true/false/null.
struct Json {
  using Object = std::map<std::string, Json>;
  using Array = std::vector<Json>;
  std::variant<std::nullptr_t, bool, double, std::string, Array, Object> v;
  const Json* get(const std::string& key) const {
    auto* o = std::get_if<Object>(&v);
    if (!o) return nullptr;
    auto it = o->find(key);
    return it == o->end() ? nullptr : &it->second;
  }
  std::string str() const {
    auto* s = std::get_if<std::string>(&v);
    return s ? *s : std::string();
  }
  double num() const {
    auto* d = std::get_if<double>(&v);
    return d ? *d : 0;
  }
};

class JsonParser {
 public:
  explicit JsonParser(const std::string& s) : s_(s) {}
  Json parse() {
    ws();
    Json j;
    char c = s_[i_];
    if (c == '{') {
      ++i_;
      Json::Object o;
      ws();
      if (s_[i_] == '}') {
        ++i_;
      } else {
        for (;;) {
          ws();
          std::string k = string();
          ws();
          ++i_;  // ':'
          o[k] = parse();
          ws();
          if (s_[i_++] == '}') break;
        }
      }
      j.v = std::move(o);
    } else if (c == '[') {
      ++i_;
      Json::Array a;
      ws();
      if (s_[i_] == ']') {
        ++i_;
      } else {
        for (;;) {
          a.push_back(parse());
          ws();
          if (s_[i_++] == ']') break;
        }
      }
      j.v = std::move(a);
    } else if (c == '"') {
      j.v = string();
    } else if (s_.compare(i_, 4, "true") == 0) {
      i_ += 4;
      j.v = true;
    } else if (s_.compare(i_, 5, "false") == 0) {
      i_ += 5;
      j.v = false;
    } else if (s_.compare(i_, 4, "null") == 0) {
      i_ += 4;
    } else {
      size_t end = i_;
      while (end < s_.size() && std::strchr("+-0123456789.eE", s_[end])) ++end;
      j.v = std::stod(s_.substr(i_, end - i_));
      i_ = end;
    }
    return j;
  }

 private:
  void ws() {
    while (i_ < s_.size() && std::isspace(static_cast<unsigned char>(s_[i_]))) ++i_;
  }
  std::string string() {
    std::string out;
    ++i_;  // '"'
    while (s_[i_] != '"') {
      if (s_[i_] == '\\') {
        ++i_;
        char e = s_[i_];
        if (e == 'u') {
          out += '?';
          i_ += 4;
        } else {
          out += e == 'n' ? '\n' : e == 't' ? '\t' : e;
        }
        ++i_;
      } else {
        out += s_[i_++];
      }
    }
    ++i_;
    return out;
  }
  const std::string& s_;
  size_t i_ = 0;
};

inline Json load_manifest() {
  std::ifstream in(std::string(ZELPHAR_TESTDATA_DIR) + "/las/las-manifest.json");
  std::stringstream ss;
  ss << in.rdbuf();
  std::string text = ss.str();
  return JsonParser(text).parse();
}

// What the manifest records for a set of records.
struct RecordSummary {
  uint64_t count = 0;
  std::map<int, uint64_t> classes;
  int64_t sum[3] = {0, 0, 0};
  std::string sha;
};

inline RecordSummary summarize(const std::vector<uint8_t>& records, uint16_t record_length,
                               uint8_t point_format) {
  RecordSummary s;
  s.count = records.size() / record_length;
  for (uint64_t i = 0; i < s.count; ++i) {
    const uint8_t* p = records.data() + i * record_length;
    for (int k = 0; k < 3; ++k) {
      int32_t v;
      std::memcpy(&v, p + 4 * k, 4);
      s.sum[k] += v;
    }
    int c = point_format >= 6 ? p[16] : (p[15] & 0x1F);
    ++s.classes[c];
  }
  s.sha = Sha256::of(records);
  return s;
}

inline std::string make_temp_dir() {
  return zos::create_unique_private_folder(testing::TempDir(), "laz_test_").value_or(std::string());
}

}  // namespace laztest

namespace laztest {

// The start of a LAZ file up to its point data, built from an uncompressed or compressed
// source header: the source's header with only our "laszip encoded" VLR.
inline std::vector<uint8_t> laz_prefix(const std::vector<uint8_t>& source, const LasFile& f,
                                       const las::LazParams& p) {
  std::vector<uint8_t> out(source.begin(), source.begin() + f.header_size);
  std::vector<uint8_t> payload = las::serialize_laz_params(p);
  uint32_t offset = static_cast<uint32_t>(f.header_size + 54 + payload.size());
  auto put = [&out](size_t at, uint64_t v, int n) {
    for (int i = 0; i < n; ++i) out[at + i] = static_cast<uint8_t>(v >> (8 * i));
  };
  put(96, offset, 4);
  put(100, 1, 4);
  out[104] = static_cast<uint8_t>(f.point_format | 0x80);
  if (f.version_minor >= 3 && f.header_size >= 235) put(227, 0, 8);
  if (f.version_minor >= 4 && f.header_size >= 375) {
    put(235, 0, 8);
    put(243, 0, 4);
  }
  std::vector<uint8_t> vlr(54, 0);
  std::memcpy(&vlr[2], las::kLazVlrUserId, std::strlen(las::kLazVlrUserId));
  vlr[18] = las::kLazVlrRecordId & 0xFF;
  vlr[19] = las::kLazVlrRecordId >> 8;
  vlr[20] = static_cast<uint8_t>(payload.size());
  vlr[21] = static_cast<uint8_t>(payload.size() >> 8);
  out.insert(out.end(), vlr.begin(), vlr.end());
  out.insert(out.end(), payload.begin(), payload.end());
  return out;
}

// Writes `prefix` and then the records compressed by our writer to `path`.
inline bool compress_records(const std::string& path, const std::vector<uint8_t>& prefix,
                             const std::vector<uint8_t>& records, uint16_t record_length,
                             const las::LazParams& p, std::string& error, uint64_t step = 1000000) {
  std::FILE* f = std::fopen(path.c_str(), "w+b");
  if (!f) return false;
  bool ok = std::fwrite(prefix.data(), 1, prefix.size(), f) == prefix.size();
  if (ok) {
    ok = false;
    auto w = las::create_laz_writer(f, record_length, p, error);
    if (w) {
      ok = true;
      uint64_t n = records.size() / record_length;
      for (uint64_t i = 0; i < n && ok; i += step) {
        uint64_t k = std::min(step, n - i);
        ok = w->write(std::span(records.data() + i * record_length, k * record_length), k, error);
      }
      ok = ok && w->finish(error);
    }
  }
  return std::fclose(f) == 0 && ok;
}

// Records of a point format filled the way airborne scanners fill them: runs of returns,
// slowly moving coordinates and times, scanner channels that alternate, flags that vary.
inline std::vector<uint8_t> synthetic_records(uint8_t format, uint16_t record_length, uint64_t n,
                                              uint32_t seed, bool switch_channels = true) {
  std::vector<uint8_t> out(n * record_length);
  uint64_t state = seed * 2654435761u + 1;
  auto rnd = [&state]() {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    return static_cast<uint32_t>(state);
  };
  int32_t x = 1000000, y = -2000000, z = 5000;
  double t = 4.1e8;
  uint32_t ret = 1, returns = 1, channel = 0;
  uint16_t rgb[4] = {100, 2000, 30000, 65535};
  for (uint64_t i = 0; i < n; ++i) {
    uint8_t* p = out.data() + i * record_length;
    if (ret >= returns) {
      returns = 1 + rnd() % (format >= 6 ? 7 : 5);
      ret = 1;
      t += 1e-5 * (1 + rnd() % 3);
      if (rnd() % 500 == 0) t += 3600;  // a new flight line
      if (format >= 6 && switch_channels && rnd() % 50 == 0) channel = rnd() % 4;
    } else {
      ++ret;
    }
    x += static_cast<int32_t>(rnd() % 200) - 90;
    y += static_cast<int32_t>(rnd() % 200) - 110;
    z += static_cast<int32_t>(rnd() % 41) - 20;
    if (rnd() % 1000 == 0) x = static_cast<int32_t>(rnd());  // an outlier far away
    std::memcpy(p, &x, 4);
    std::memcpy(p + 4, &y, 4);
    std::memcpy(p + 8, &z, 4);
    uint16_t intensity = static_cast<uint16_t>(rnd() % (ret == 1 ? 4000 : 300));
    std::memcpy(p + 12, &intensity, 2);
    uint16_t source = static_cast<uint16_t>(7 + (t > 4.1e8 + 3600));
    uint8_t cls = static_cast<uint8_t>(rnd() % 8 == 0 ? rnd() % (format >= 6 ? 256 : 32) : 2);
    if (format < 6) {
      p[14] = static_cast<uint8_t>(ret | (returns << 3) | ((rnd() % 2) << 6) | ((rnd() % 100 == 0) << 7));
      p[15] = static_cast<uint8_t>(cls | ((rnd() % 20 == 0) << 5));
      p[16] = static_cast<uint8_t>(static_cast<int8_t>(static_cast<int>(rnd() % 61) - 30));
      p[17] = static_cast<uint8_t>(rnd() % 4);
      std::memcpy(p + 18, &source, 2);
    } else {
      p[14] = static_cast<uint8_t>(ret | (returns << 4));
      p[15] = static_cast<uint8_t>((rnd() % 30 == 0 ? rnd() % 16 : 0) | (channel << 4) | ((rnd() % 2) << 6));
      p[16] = cls;
      p[17] = static_cast<uint8_t>(rnd() % 3);
      int16_t angle = static_cast<int16_t>(static_cast<int>(rnd() % 20001) - 10000);
      std::memcpy(p + 18, &angle, 2);
      std::memcpy(p + 20, &source, 2);
    }
    size_t at = format >= 6 ? 30 : 20;
    if (format == 1 || format == 3 || format == 4 || format == 5 || format >= 6) {
      double tt = ret == 1 || rnd() % 10 == 0 ? t : t;
      std::memcpy(p + (format >= 6 ? 22 : 20), &tt, 8);
      if (format < 6) at = 28;
    }
    bool colour = format == 2 || format == 3 || format == 5 || format == 7 || format == 8 || format == 10;
    if (colour) {
      for (int c = 0; c < 4; ++c)
        if (rnd() % 3 == 0) rgb[c] = static_cast<uint16_t>(rgb[c] + rnd() % 512 - 256);
      std::memcpy(p + at, rgb, 6);
      at += 6;
      if (format == 8 || format == 10) {
        std::memcpy(p + at, &rgb[3], 2);
        at += 2;
      }
    }
    for (size_t k = at; k < record_length; ++k)
      p[k] = static_cast<uint8_t>(k % 3 == 0 ? rnd() : i / 1000 + k);
  }
  return out;
}

// A minimal uncompressed LAS header for synthetic records (1.2 for formats 0..5, 1.4 above).
inline std::vector<uint8_t> las_header(uint8_t format, uint16_t record_length, uint64_t n) {
  bool v14 = format >= 6;
  uint16_t size = v14 ? 375 : 227;
  std::vector<uint8_t> h(size, 0);
  std::memcpy(h.data(), "LASF", 4);
  h[24] = 1;
  h[25] = v14 ? 4 : 2;
  auto put = [&h](size_t at, uint64_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) h[at + i] = static_cast<uint8_t>(v >> (8 * i));
  };
  put(94, size, 2);
  put(96, size, 4);
  h[104] = format;
  put(105, record_length, 2);
  put(107, v14 ? 0 : n, 4);
  double scale = 0.01, zero = 0, big = 1e9;
  for (int k = 0; k < 3; ++k) std::memcpy(&h[131 + 8 * k], &scale, 8);
  for (int k = 0; k < 3; ++k) {
    std::memcpy(&h[155 + 8 * k], &zero, 8);
    double lo = -big;
    std::memcpy(&h[179 + 16 * k], &big, 8);
    std::memcpy(&h[187 + 16 * k], &lo, 8);
  }
  if (v14) put(247, n, 8);
  return h;
}

}  // namespace laztest
