#pragma once
// Test support: a small SHA-256 and a scan of las-manifest.json (what an independent
// reader decoded from each test file). Only what the tests compare is read.

#include <array>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace las_test {

class Sha256 {
 public:
  static std::string of(const std::vector<uint8_t>& bytes) {
    Sha256 s;
    s.update(bytes.data(), bytes.size());
    return s.hex();
  }
  void update(const uint8_t* p, size_t n) {
    total_ += n;
    while (n > 0) {
      const size_t take = std::min(n, sizeof block_ - used_);
      std::memcpy(block_ + used_, p, take);
      used_ += take;
      p += take;
      n -= take;
      if (used_ == sizeof block_) {
        compress(block_);
        used_ = 0;
      }
    }
  }
  std::string hex() {
    const uint64_t bits = total_ * 8;
    const uint8_t one = 0x80, zero = 0;
    update(&one, 1);
    while (used_ != 56) update(&zero, 1);
    uint8_t len[8];
    for (int i = 0; i < 8; ++i) len[i] = static_cast<uint8_t>(bits >> (56 - 8 * i));
    update(len, 8);
    std::string out;
    static const char* digits = "0123456789abcdef";
    for (uint32_t w : h_)
      for (int s = 28; s >= 0; s -= 4) out += digits[(w >> s) & 0xF];
    return out;
  }

 private:
  static uint32_t rotr(uint32_t x, int n) { return (x >> n) | (x << (32 - n)); }
  void compress(const uint8_t* b) {
    static const uint32_t k[64] = {
        0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
        0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
        0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
        0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
        0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
        0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
        0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
        0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2};
    uint32_t w[64];
    for (int i = 0; i < 16; ++i)
      w[i] = (uint32_t(b[4 * i]) << 24) | (uint32_t(b[4 * i + 1]) << 16) | (uint32_t(b[4 * i + 2]) << 8) |
             b[4 * i + 3];
    for (int i = 16; i < 64; ++i) {
      const uint32_t s0 = rotr(w[i - 15], 7) ^ rotr(w[i - 15], 18) ^ (w[i - 15] >> 3);
      const uint32_t s1 = rotr(w[i - 2], 17) ^ rotr(w[i - 2], 19) ^ (w[i - 2] >> 10);
      w[i] = w[i - 16] + s0 + w[i - 7] + s1;
    }
    uint32_t a = h_[0], bb = h_[1], c = h_[2], d = h_[3], e = h_[4], f = h_[5], g = h_[6], h = h_[7];
    for (int i = 0; i < 64; ++i) {
      const uint32_t t1 = h + (rotr(e, 6) ^ rotr(e, 11) ^ rotr(e, 25)) + ((e & f) ^ (~e & g)) + k[i] + w[i];
      const uint32_t t2 = (rotr(a, 2) ^ rotr(a, 13) ^ rotr(a, 22)) + ((a & bb) ^ (a & c) ^ (bb & c));
      h = g;
      g = f;
      f = e;
      e = d + t1;
      d = c;
      c = bb;
      bb = a;
      a = t1 + t2;
    }
    h_[0] += a, h_[1] += bb, h_[2] += c, h_[3] += d, h_[4] += e, h_[5] += f, h_[6] += g, h_[7] += h;
  }
  uint32_t h_[8] = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                    0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};
  uint8_t block_[64] = {};
  size_t used_ = 0;
  uint64_t total_ = 0;
};

struct ManifestEntry {
  std::string file;                  // relative to the las test folder
  std::optional<std::string> error;  // the reference reader's error
  std::string version;
  int point_format = -1;
  bool compressed = false;
  int record_length = 0;
  uint64_t point_count = 0;
  uint64_t decoded = 0;
  bool truncated = false;
  std::array<int64_t, 3> sum_raw{};
  std::string sha256;
  std::map<int, uint64_t> classes;
};

namespace detail {

inline size_t skip_ws(const std::string& s, size_t i) {
  while (i < s.size() && (s[i] == ' ' || s[i] == '\n' || s[i] == '\r' || s[i] == '\t')) ++i;
  return i;
}

// s[i] == '"': the string's end (one past the closing quote) and its text.
inline size_t scan_string(const std::string& s, size_t i, std::string* out) {
  ++i;
  while (i < s.size() && s[i] != '"') {
    if (s[i] == '\\') ++i;
    if (out && i < s.size()) *out += s[i];
    ++i;
  }
  return i + 1;
}

// s[i] is '{' or '[': one past its matching close.
inline size_t scan_block(const std::string& s, size_t i) {
  int depth = 0;
  while (i < s.size()) {
    if (s[i] == '"') {
      i = scan_string(s, i, nullptr);
      continue;
    }
    if (s[i] == '{' || s[i] == '[') ++depth;
    if (s[i] == '}' || s[i] == ']') {
      if (--depth == 0) return i + 1;
    }
    ++i;
  }
  return i;
}

// The raw value text of "key" in an entry object (first occurrence).
inline std::optional<std::string> value_of(const std::string& obj, const std::string& key) {
  const std::string pat = "\"" + key + "\":";
  const size_t k = obj.find(pat);
  if (k == std::string::npos) return std::nullopt;
  size_t i = skip_ws(obj, k + pat.size());
  size_t e = i;
  if (obj[i] == '"') {
    e = scan_string(obj, i, nullptr);
  } else if (obj[i] == '{' || obj[i] == '[') {
    e = scan_block(obj, i);
  } else {
    while (e < obj.size() && obj[e] != ',' && obj[e] != '}' && obj[e] != '\n') ++e;
  }
  return obj.substr(i, e - i);
}

inline std::string unquote(const std::string& v) {
  std::string out;
  if (!v.empty() && v[0] == '"') scan_string(v, 0, &out);
  return out;
}

}  // namespace detail

inline std::vector<ManifestEntry> read_manifest(const std::string& path) {
  using namespace detail;
  std::ifstream in(path);
  std::stringstream ss;
  ss << in.rdbuf();
  const std::string s = ss.str();
  std::vector<ManifestEntry> out;
  size_t i = skip_ws(s, 0);
  if (i >= s.size() || s[i] != '{') return out;
  ++i;
  while (true) {
    i = skip_ws(s, i);
    if (i >= s.size() || s[i] != '"') break;
    ManifestEntry e;
    i = scan_string(s, i, &e.file);
    i = skip_ws(s, i);
    ++i;  // ':'
    i = skip_ws(s, i);
    const size_t end = scan_block(s, i);
    const std::string obj = s.substr(i, end - i);
    i = skip_ws(s, end);
    if (i < s.size() && s[i] == ',') ++i;

    if (auto v = value_of(obj, "error"); v && *v != "null") e.error = unquote(*v);
    if (auto v = value_of(obj, "version"); v && *v != "null") e.version = unquote(*v);
    auto number = [&](const char* key) -> uint64_t {
      auto v = value_of(obj, key);
      return v && *v != "null" ? std::stoull(*v) : 0;
    };
    if (auto v = value_of(obj, "pointFormat"); v && *v != "null") e.point_format = std::stoi(*v);
    e.compressed = value_of(obj, "compressed").value_or("") == "true";
    e.record_length = static_cast<int>(number("recordLength"));
    e.point_count = number("pointCount");
    e.decoded = number("decoded");
    e.truncated = value_of(obj, "truncated").value_or("null") != "null";
    if (auto v = value_of(obj, "sha256Records")) e.sha256 = unquote(*v);
    if (auto v = value_of(obj, "sumRaw"); v && v->size() > 2) {
      size_t p = 0;
      for (int a = 0; a < 3; ++a) {
        p = v->find('"', p);
        std::string t;
        p = scan_string(*v, p, &t);
        e.sum_raw[a] = std::stoll(t);
      }
    }
    if (auto v = value_of(obj, "classHistogram"); v && v->size() > 2) {
      size_t p = 0;
      while ((p = v->find('"', p)) != std::string::npos) {
        std::string k;
        p = scan_string(*v, p, &k);
        p = v->find(':', p) + 1;
        e.classes[std::stoi(k)] = std::stoull(v->substr(p));
      }
    }
    out.push_back(std::move(e));
  }
  return out;
}

// What the layer says about each file the reference reader rejects: every one of them must
// be refused, and for our own reason.
inline const std::map<std::string, std::string>& refusal_reasons() {
  static const std::map<std::string, std::string> reasons = {
      {"laspy/fullwave.laz", "波形データを含むLAZには対応していません"},
      {"rlas/fwf.laz", "波形データを含むLAZには対応していません"},
      {"pdal/laz/simple-laszip-compressor-version-1.2r0.laz",
       "この圧縮方式のLAZには対応していません（圧縮方式: 1）"},
      {"pdal/ept/lone-star-invalid-tile_2-2-2-2.laz", "LASの版126.203には対応していません（1.0〜1.4のみ）"},
  };
  return reasons;
}

}  // namespace las_test
