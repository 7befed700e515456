#pragma once
// Field codecs used by both the point-wise and the layered items: GPS time and RGB.

#include <cstdint>
#include <cstring>

#include "laz_arith.h"

namespace las::laz {

// The GPS time codec of version 2 has an "unchanged" symbol; version 3 signals an
// unchanged time in the point layer instead and drops that symbol.
struct GpsVersion {
  bool has_unchanged;
  uint32_t zero_diff_symbols;
  uint32_t multi_symbols;
  uint32_t code_full;
};
inline constexpr GpsVersion kGpsV2{true, 6, 516, 512};
inline constexpr GpsVersion kGpsV3{false, 5, 515, 511};
inline constexpr int32_t kGpsMulti = 500;
inline constexpr int32_t kGpsMultiMinus = -10;
inline constexpr uint32_t kGpsUnchangedV2 = 511;
inline constexpr int kGpsMaxSwitches = 4;  // a valid stream switches sequence at most once per point

inline bool fits_i32(int64_t v) {
  return v == static_cast<int64_t>(static_cast<int32_t>(v));
}
inline int32_t mul_wrap(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) * static_cast<uint32_t>(b));
}

struct GpsState {
  uint32_t last = 0, next = 0;
  uint64_t time[4] = {};
  int32_t diff[4] = {};
  int32_t extreme[4] = {};
  void init(uint64_t first) {
    last = next = 0;
    for (int i = 0; i < 4; ++i) {
      time[i] = 0;
      diff[i] = 0;
      extreme[i] = 0;
    }
    time[0] = first;
  }
  void count_extreme(int32_t d) {
    if (++extreme[last] > 3) {
      diff[last] = d;
      extreme[last] = 0;
    }
  }
};

class GpsTimeDecoder {
 public:
  GpsTimeDecoder(ArithDecoder* dec, GpsVersion v)
      : dec_(dec),
        v_(v),
        multi_(v.multi_symbols, true),
        zero_diff_(v.zero_diff_symbols, true),
        ic_(dec, 32, 9) {}
  // Starts a chunk: the models afresh, `first` the time before the first coded one.
  void init(uint64_t first) {
    multi_.reset();
    zero_diff_.reset();
    ic_.reset();
    s_.init(first);
  }
  uint64_t value() const { return s_.time[s_.last]; }

  // False when the stream keeps switching sequences, which only damaged data does.
  bool decode() {
    for (int round = 0; round < kGpsMaxSwitches; ++round) {
      if (step()) return true;
    }
    return false;
  }

 private:
  // One symbol; false when it only switched to another sequence.
  bool step() {
    uint32_t off = v_.has_unchanged ? 1 : 0;
    if (s_.diff[s_.last] == 0) {
      uint32_t sym = dec_->decode_symbol(zero_diff_);
      if (v_.has_unchanged && sym == 0) return true;
      if (sym == off) {
        s_.diff[s_.last] = ic_.decompress(0, 0);
        s_.time[s_.last] += static_cast<uint64_t>(static_cast<int64_t>(s_.diff[s_.last]));
        s_.extreme[s_.last] = 0;
      } else if (sym == off + 1) {
        read_full();
      } else {
        s_.last = (s_.last + sym - off - 1) & 3;
        return false;
      }
      return true;
    }
    uint32_t multi = dec_->decode_symbol(multi_);
    int32_t last_diff = s_.diff[s_.last];
    if (multi == 1) {
      s_.time[s_.last] += static_cast<uint64_t>(static_cast<int64_t>(ic_.decompress(last_diff, 1)));
      s_.extreme[s_.last] = 0;
    } else if (multi < kGpsUnchangedV2) {
      int32_t d;
      if (multi == 0) {
        d = ic_.decompress(0, 7);
        s_.count_extreme(d);
      } else if (multi < static_cast<uint32_t>(kGpsMulti)) {
        d = ic_.decompress(mul_wrap(static_cast<int32_t>(multi), last_diff), multi < 10 ? 2 : 3);
      } else if (multi == static_cast<uint32_t>(kGpsMulti)) {
        d = ic_.decompress(mul_wrap(kGpsMulti, last_diff), 4);
        s_.count_extreme(d);
      } else {
        int32_t m = kGpsMulti - static_cast<int32_t>(multi);
        if (m > kGpsMultiMinus) {
          d = ic_.decompress(mul_wrap(m, last_diff), 5);
        } else {
          d = ic_.decompress(mul_wrap(kGpsMultiMinus, last_diff), 6);
          s_.count_extreme(d);
        }
      }
      s_.time[s_.last] += static_cast<uint64_t>(static_cast<int64_t>(d));
    } else if (v_.has_unchanged && multi == kGpsUnchangedV2) {
      // unchanged
    } else if (multi == v_.code_full) {
      read_full();
    } else {
      s_.last = (s_.last + multi - v_.code_full) & 3;
      return false;
    }
    return true;
  }
  void read_full() {
    s_.next = (s_.next + 1) & 3;
    uint64_t high = static_cast<uint32_t>(ic_.decompress(static_cast<int32_t>(s_.time[s_.last] >> 32), 8));
    s_.time[s_.next] = (high << 32) | dec_->read_int();
    s_.last = s_.next;
    s_.diff[s_.last] = 0;
    s_.extreme[s_.last] = 0;
  }
  ArithDecoder* dec_;
  GpsVersion v_;
  SymbolModel multi_, zero_diff_;
  IntDecoder ic_;
  GpsState s_;
};

class GpsTimeEncoder {
 public:
  GpsTimeEncoder(ArithEncoder* enc, GpsVersion v)
      : enc_(enc),
        v_(v),
        multi_(v.multi_symbols, false),
        zero_diff_(v.zero_diff_symbols, false),
        ic_(enc, 32, 9) {}
  // Starts a chunk: the models afresh, `first` the time before the first coded one.
  void init(uint64_t first) {
    multi_.reset();
    zero_diff_.reset();
    ic_.reset();
    s_.init(first);
  }

  void encode(uint64_t t) {
    uint32_t off = v_.has_unchanged ? 1 : 0;
    if (s_.diff[s_.last] == 0) {
      if (v_.has_unchanged && t == s_.time[s_.last]) {
        enc_->encode_symbol(zero_diff_, 0);
        return;
      }
      int64_t d = static_cast<int64_t>(t - s_.time[s_.last]);
      if (fits_i32(d)) {
        enc_->encode_symbol(zero_diff_, off);
        ic_.compress(0, static_cast<int32_t>(d), 0);
        s_.diff[s_.last] = static_cast<int32_t>(d);
        s_.extreme[s_.last] = 0;
      } else {
        for (uint32_t i = 1; i < 4; ++i) {
          if (fits_i32(static_cast<int64_t>(t - s_.time[(s_.last + i) & 3]))) {
            enc_->encode_symbol(zero_diff_, off + 1 + i);
            s_.last = (s_.last + i) & 3;
            encode(t);
            return;
          }
        }
        enc_->encode_symbol(zero_diff_, off + 1);
        write_full(t);
      }
      s_.time[s_.last] = t;
      return;
    }
    if (v_.has_unchanged && t == s_.time[s_.last]) {
      enc_->encode_symbol(multi_, kGpsUnchangedV2);
      return;
    }
    int64_t d64 = static_cast<int64_t>(t - s_.time[s_.last]);
    if (fits_i32(d64)) {
      int32_t d = static_cast<int32_t>(d64);
      int32_t last_diff = s_.diff[s_.last];
      float multi_f = static_cast<float>(d) / static_cast<float>(last_diff);
      int32_t multi;
      if (multi_f >= static_cast<float>(kGpsMulti))
        multi = kGpsMulti;
      else if (multi_f <= static_cast<float>(kGpsMultiMinus))
        multi = kGpsMultiMinus;
      else
        multi = multi_f >= 0 ? static_cast<int32_t>(multi_f + 0.5f) : static_cast<int32_t>(multi_f - 0.5f);
      if (multi == 1) {
        enc_->encode_symbol(multi_, 1);
        ic_.compress(last_diff, d, 1);
        s_.extreme[s_.last] = 0;
      } else if (multi > 0) {
        if (multi < kGpsMulti) {
          enc_->encode_symbol(multi_, static_cast<uint32_t>(multi));
          ic_.compress(mul_wrap(multi, last_diff), d, multi < 10 ? 2 : 3);
        } else {
          enc_->encode_symbol(multi_, kGpsMulti);
          ic_.compress(mul_wrap(kGpsMulti, last_diff), d, 4);
          s_.count_extreme(d);
        }
      } else if (multi < 0) {
        if (multi > kGpsMultiMinus) {
          enc_->encode_symbol(multi_, static_cast<uint32_t>(kGpsMulti - multi));
          ic_.compress(mul_wrap(multi, last_diff), d, 5);
        } else {
          enc_->encode_symbol(multi_, static_cast<uint32_t>(kGpsMulti - kGpsMultiMinus));
          ic_.compress(mul_wrap(kGpsMultiMinus, last_diff), d, 6);
          s_.count_extreme(d);
        }
      } else {
        enc_->encode_symbol(multi_, 0);
        ic_.compress(0, d, 7);
        s_.count_extreme(d);
      }
    } else {
      for (uint32_t i = 1; i < 4; ++i) {
        if (fits_i32(static_cast<int64_t>(t - s_.time[(s_.last + i) & 3]))) {
          enc_->encode_symbol(multi_, v_.code_full + i);
          s_.last = (s_.last + i) & 3;
          encode(t);
          return;
        }
      }
      enc_->encode_symbol(multi_, v_.code_full);
      write_full(t);
    }
    s_.time[s_.last] = t;
  }

 private:
  void write_full(uint64_t t) {
    ic_.compress(static_cast<int32_t>(s_.time[s_.last] >> 32), static_cast<int32_t>(t >> 32), 8);
    enc_->write_int(static_cast<uint32_t>(t));
    s_.next = (s_.next + 1) & 3;
    s_.last = s_.next;
    s_.diff[s_.last] = 0;
    s_.extreme[s_.last] = 0;
  }
  ArithEncoder* enc_;
  GpsVersion v_;
  SymbolModel multi_, zero_diff_;
  IntEncoder ic_;
  GpsState s_;
};

// Red, green, blue as 16-bit values; low and high bytes are predicted separately.
template <bool ForDecoder>
struct RgbModels {
  void reset() {
    byte_used.reset();
    for (SymbolModel& m : diff) m.reset();
  }
  SymbolModel byte_used{128, ForDecoder};
  SymbolModel diff[6] = {SymbolModel(256, ForDecoder), SymbolModel(256, ForDecoder),
                         SymbolModel(256, ForDecoder), SymbolModel(256, ForDecoder),
                         SymbolModel(256, ForDecoder), SymbolModel(256, ForDecoder)};
};

class RgbDecoder {
 public:
  explicit RgbDecoder(ArithDecoder* dec) : dec_(dec) {}
  void init(const uint8_t* item) {
    reset();
    std::memcpy(last_, item, 6);
  }
  void reset() { m_.reset(); }
  const uint16_t* last() const { return last_; }
  void decode(uint8_t* item) { decode(item, last_); }
  // Decodes against `last` (three values), which then holds the new colour.
  void decode(uint8_t* item, uint16_t* last) {
    uint16_t c[3];
    uint32_t sym = dec_->decode_symbol(m_.byte_used);
    if (sym & 1)
      c[0] = fold8(static_cast<int32_t>(dec_->decode_symbol(m_.diff[0]) + (last[0] & 255)));
    else
      c[0] = last[0] & 0xFF;
    if (sym & 2)
      c[0] |= static_cast<uint16_t>(
          fold8(static_cast<int32_t>(dec_->decode_symbol(m_.diff[1]) + (last[0] >> 8))) << 8);
    else
      c[0] |= last[0] & 0xFF00;
    if (sym & 64) {
      int32_t diff = (c[0] & 0xFF) - (last[0] & 0xFF);
      if (sym & 4)
        c[1] = fold8(static_cast<int32_t>(dec_->decode_symbol(m_.diff[2])) + clamp8(diff + (last[1] & 255)));
      else
        c[1] = last[1] & 0xFF;
      if (sym & 16) {
        uint32_t corr = dec_->decode_symbol(m_.diff[4]);
        diff = (diff + ((c[1] & 0xFF) - (last[1] & 0xFF))) / 2;
        c[2] = fold8(static_cast<int32_t>(corr) + clamp8(diff + (last[2] & 255)));
      } else {
        c[2] = last[2] & 0xFF;
      }
      diff = (c[0] >> 8) - (last[0] >> 8);
      if (sym & 8) {
        uint32_t corr = dec_->decode_symbol(m_.diff[3]);
        c[1] |= static_cast<uint16_t>(fold8(static_cast<int32_t>(corr) + clamp8(diff + (last[1] >> 8))) << 8);
      } else {
        c[1] |= last[1] & 0xFF00;
      }
      if (sym & 32) {
        uint32_t corr = dec_->decode_symbol(m_.diff[5]);
        diff = (diff + ((c[1] >> 8) - (last[1] >> 8))) / 2;
        c[2] |= static_cast<uint16_t>(fold8(static_cast<int32_t>(corr) + clamp8(diff + (last[2] >> 8))) << 8);
      } else {
        c[2] |= last[2] & 0xFF00;
      }
    } else {
      c[1] = c[0];
      c[2] = c[0];
    }
    std::memcpy(last, c, 6);
    std::memcpy(item, c, 6);
  }

 private:
  ArithDecoder* dec_;
  RgbModels<true> m_;
  uint16_t last_[3] = {};
};

class RgbEncoder {
 public:
  explicit RgbEncoder(ArithEncoder* enc) : enc_(enc) {}
  void init(const uint8_t* item) {
    reset();
    std::memcpy(last_, item, 6);
  }
  void reset() { m_.reset(); }
  void encode(const uint8_t* item) { encode(item, last_); }
  // Encodes against `last` (three values), which then holds the new colour.
  void encode(const uint8_t* item, uint16_t* last) {
    uint16_t c[3];
    std::memcpy(c, item, 6);
    uint32_t sym =
        ((last[0] & 0x00FF) != (c[0] & 0x00FF)) << 0 | ((last[0] & 0xFF00) != (c[0] & 0xFF00)) << 1 |
        ((last[1] & 0x00FF) != (c[1] & 0x00FF)) << 2 | ((last[1] & 0xFF00) != (c[1] & 0xFF00)) << 3 |
        ((last[2] & 0x00FF) != (c[2] & 0x00FF)) << 4 | ((last[2] & 0xFF00) != (c[2] & 0xFF00)) << 5 |
        (((c[0] & 0x00FF) != (c[1] & 0x00FF)) || ((c[0] & 0x00FF) != (c[2] & 0x00FF)) ||
         ((c[0] & 0xFF00) != (c[1] & 0xFF00)) || ((c[0] & 0xFF00) != (c[2] & 0xFF00)))
            << 6;
    enc_->encode_symbol(m_.byte_used, sym);
    int32_t diff_l = 0, diff_h = 0;
    if (sym & 1) {
      diff_l = (c[0] & 255) - (last[0] & 255);
      enc_->encode_symbol(m_.diff[0], fold8(diff_l));
    }
    if (sym & 2) {
      diff_h = (c[0] >> 8) - (last[0] >> 8);
      enc_->encode_symbol(m_.diff[1], fold8(diff_h));
    }
    if (sym & 64) {
      if (sym & 4) enc_->encode_symbol(m_.diff[2], fold8((c[1] & 255) - clamp8(diff_l + (last[1] & 255))));
      if (sym & 16) {
        diff_l = (diff_l + (c[1] & 255) - (last[1] & 255)) / 2;
        enc_->encode_symbol(m_.diff[4], fold8((c[2] & 255) - clamp8(diff_l + (last[2] & 255))));
      }
      if (sym & 8) enc_->encode_symbol(m_.diff[3], fold8((c[1] >> 8) - clamp8(diff_h + (last[1] >> 8))));
      if (sym & 32) {
        diff_h = (diff_h + (c[1] >> 8) - (last[1] >> 8)) / 2;
        enc_->encode_symbol(m_.diff[5], fold8((c[2] >> 8) - clamp8(diff_h + (last[2] >> 8))));
      }
    }
    std::memcpy(last, c, 6);
  }

 private:
  ArithEncoder* enc_;
  RgbModels<false> m_;
  uint16_t last_[3] = {};
};

}  // namespace las::laz
