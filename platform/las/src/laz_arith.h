#pragma once
// The entropy coder of LAZ: a 32-bit range coder with adaptive binary and multi-symbol
// models, and the integer compressor built on it. Every constant and rounding step here
// is part of the file format: a change of one bit makes every LAZ file unreadable.

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

namespace las::laz {

inline constexpr uint32_t kMinLength = 0x01000000u;
inline constexpr uint32_t kMaxLength = 0xFFFFFFFFu;
inline constexpr uint32_t kBitLengthShift = 13;
inline constexpr uint32_t kBitMaxCount = 1u << kBitLengthShift;
inline constexpr uint32_t kSymLengthShift = 15;
inline constexpr uint32_t kSymMaxCount = 1u << kSymLengthShift;

// Bytes for a decoder. Past the end it yields zeros and counts them, so damaged data
// ends in a checked error instead of a read out of bounds.
class ByteInput {
 public:
  ByteInput() = default;
  ByteInput(const uint8_t* data, size_t size) : cur(data), end(data + size) {}
  virtual ~ByteInput() = default;
  ByteInput(const ByteInput&) = delete;
  ByteInput& operator=(const ByteInput&) = delete;

  uint8_t get() {
    if (cur < end) return *cur++;
    return get_slow();
  }
  bool get_bytes(uint8_t* out, size_t n) {
    while (n > 0) {
      if (cur == end && (!refill() || cur == end)) {
        std::memset(out, 0, n);
        overrun += n;
        break;
      }
      size_t k = std::min(n, static_cast<size_t>(end - cur));
      std::memcpy(out, cur, k);
      cur += k;
      out += k;
      n -= k;
    }
    return overrun == 0;
  }
  // The next n bytes where they lie, or null when they are not all in memory at once.
  // They stay valid until the next read from this input.
  const uint8_t* take(size_t n) {
    if (static_cast<size_t>(end - cur) < n) return nullptr;
    const uint8_t* p = cur;
    cur += n;
    return p;
  }
  const uint8_t* cur = nullptr;
  const uint8_t* end = nullptr;
  uint64_t overrun = 0;  // bytes asked for beyond the data

 protected:
  // Makes cur/end point at the next bytes; false at the end of the data.
  virtual bool refill() { return false; }

 private:
  uint8_t get_slow() {
    if (refill() && cur < end) return *cur++;
    ++overrun;
    return 0;
  }
};

class BitModel {
 public:
  BitModel() { init(); }
  void init() {
    bit_0_count = 1;
    bit_count = 2;
    bit_0_prob = 1u << (kBitLengthShift - 1);
    update_cycle = bits_until_update = 4;
  }
  void update() {
    if ((bit_count += update_cycle) > kBitMaxCount) {
      bit_count = (bit_count + 1) >> 1;
      bit_0_count = (bit_0_count + 1) >> 1;
      if (bit_0_count == bit_count) ++bit_count;
    }
    uint32_t scale = 0x80000000u / bit_count;
    bit_0_prob = (bit_0_count * scale) >> (31 - kBitLengthShift);
    update_cycle = (5 * update_cycle) >> 2;
    if (update_cycle > 64) update_cycle = 64;
    bits_until_update = update_cycle;
  }
  uint32_t bit_0_count, bit_count, bit_0_prob, update_cycle, bits_until_update;
};

class SymbolModel {
 public:
  // A fresh model is copied from one made once per thread: every chunk starts hundreds of
  // models afresh, and copying is much cheaper than computing their first distribution.
  SymbolModel(uint32_t symbols, bool for_decoder) : SymbolModel(fresh(symbols, for_decoder)) {}
  // The coders reach the distribution, counts and table through pointers into block_,
  // kept beside the fields they read with them: a copy points them into its own block.
  SymbolModel(const SymbolModel& o) { *this = o; }
  SymbolModel(SymbolModel&& o) noexcept = default;
  SymbolModel& operator=(const SymbolModel& o) {
    if (this == &o) return *this;
    if (block_.size() == o.block_.size())
      std::copy(o.block_.begin(), o.block_.end(), block_.begin());
    else
      block_ = o.block_;
    symbols_ = o.symbols_;
    last_symbol_ = o.last_symbol_;
    table_size_ = o.table_size_;
    table_shift_ = o.table_shift_;
    total_count_ = o.total_count_;
    update_cycle_ = o.update_cycle_;
    symbols_until_update_ = o.symbols_until_update_;
    point_into_block();
    return *this;
  }
  SymbolModel& operator=(SymbolModel&& o) noexcept = default;

 private:
  struct Make {};
  static const SymbolModel& fresh(uint32_t symbols, bool for_decoder) {
    thread_local std::vector<std::unique_ptr<SymbolModel>> made[2];
    auto& cache = made[for_decoder ? 1 : 0];
    if (cache.size() <= symbols) cache.resize(symbols + 1);
    if (!cache[symbols]) cache[symbols].reset(new SymbolModel(Make{}, symbols, for_decoder));
    return *cache[symbols];
  }
  // Decoders get a lookup table over the top bits of the distribution, twice as many
  // entries as symbols, where the search for a symbol starts; it changes speed only. A
  // larger table would need the search still less often but miss the first-level cache
  // more. The distribution, the counts and the table share one block, so that a copy is
  // one allocation.
  SymbolModel(Make, uint32_t symbols, bool for_decoder) : last_symbol_(symbols - 1), symbols_(symbols) {
    size_t table_entries = 0;
    if (for_decoder) {
      uint32_t table_bits = 1;
      while (symbols > (1u << table_bits)) ++table_bits;
      ++table_bits;
      table_size_ = 1u << table_bits;
      table_shift_ = kSymLengthShift - table_bits;
      table_entries = table_size_ + 2;
    }
    block_.resize(2 * size_t{symbols} + table_entries);
    point_into_block();
    init();
  }

 public:
  // Back to the state of a fresh model. A model no symbol went through still has the
  // fresh counts and is left alone, so a chunk pays only for the models it used.
  void reset() {
    if (total_count_ != symbols_ || symbols_until_update_ != ((symbols_ + 6) >> 1))
      *this = fresh(symbols_, table_size_ != 0);
  }

  // The distribution is followed by the counts, so dist[symbols] can always be read.
  uint32_t* distribution() { return dist_; }
  uint32_t* symbol_count() { return count_; }
  uint32_t* decoder_table() { return table_; }

  void init() {
    total_count_ = 0;
    update_cycle_ = symbols_;
    uint32_t* count = symbol_count();
    for (uint32_t k = 0; k < symbols_; ++k) count[k] = 1;
    update();
    symbols_until_update_ = update_cycle_ = (symbols_ + 6) >> 1;
  }
  void update() {
    uint32_t* count = symbol_count();
    uint32_t* dist = distribution();
    if ((total_count_ += update_cycle_) > kSymMaxCount) {
      total_count_ = 0;
      for (uint32_t k = 0; k < symbols_; ++k) total_count_ += (count[k] = (count[k] + 1) >> 1);
    }
    uint32_t sum = 0, s = 0;
    uint32_t scale = 0x80000000u / total_count_;
    if (table_size_ == 0) {
      for (uint32_t k = 0; k < symbols_; ++k) {
        dist[k] = (scale * sum) >> (31 - kSymLengthShift);
        sum += count[k];
      }
    } else {
      uint32_t* table = decoder_table();
      for (uint32_t k = 0; k < symbols_; ++k) {
        dist[k] = (scale * sum) >> (31 - kSymLengthShift);
        sum += count[k];
        uint32_t w = dist[k] >> table_shift_;
        while (s < w) table[++s] = k - 1;
      }
      table[0] = 0;
      while (s <= table_size_) table[++s] = symbols_ - 1;
    }
    update_cycle_ = (5 * update_cycle_) >> 2;
    uint32_t max_cycle = (symbols_ + 6) << 3;
    if (update_cycle_ > max_cycle) update_cycle_ = max_cycle;
    symbols_until_update_ = update_cycle_;
  }

  uint32_t* dist_ = nullptr;
  uint32_t* count_ = nullptr;
  uint32_t* table_ = nullptr;
  uint32_t symbols_until_update_ = 0;
  uint32_t table_shift_ = 0, table_size_ = 0, last_symbol_ = 0;
  uint32_t symbols_ = 0;
  uint32_t total_count_ = 0, update_cycle_ = 0;

 private:
  void point_into_block() {
    dist_ = block_.data();
    count_ = dist_ + symbols_;
    table_ = count_ + symbols_;
  }
  std::vector<uint32_t> block_;
};

class ArithDecoder {
 public:
  void init(ByteInput* in) {
    in_ = in;
    length_ = kMaxLength;
    uint32_t b0 = in->get(), b1 = in->get(), b2 = in->get(), b3 = in->get();
    value_ = (b0 << 24) | (b1 << 16) | (b2 << 8) | b3;
  }
  // Coder state is copied into locals for each symbol: the model updates are stores the
  // compiler cannot tell apart from the state, which would otherwise be reloaded after each.
  [[gnu::always_inline]] uint32_t decode_bit(BitModel& m) {
    uint32_t value = value_, length = length_;
    uint32_t x = m.bit_0_prob * (length >> kBitLengthShift);
    uint32_t sym = (value >= x);
    // Both outcomes by masks: which one comes is as random as the bit.
    const uint32_t one = 0u - sym;
    value -= x & one;
    length = (x & ~one) | ((length - x) & one);
    m.bit_0_count += sym ^ 1;
    settle(value, length);
    value_ = value;
    length_ = length;
    if (--m.bits_until_update == 0) m.update();
    return sym;
  }
  [[gnu::always_inline]] uint32_t decode_symbol(SymbolModel& m) {
    uint32_t value = value_, length = length_;
    const uint32_t* dist = m.distribution();
    // Decoder models always have their table.
    uint32_t len = length >> kSymLengthShift;
    uint32_t dv = value / len;
    uint32_t t = dv >> m.table_shift_;
    if (t > m.table_size_) t = m.table_size_;  // only damaged data gets here
    const uint32_t* table = m.decoder_table();
    uint32_t sym = table[t];
    uint32_t n = table[t + 1] + 1;
    while (n > sym + 1) {
      uint32_t k = (sym + n) >> 1;
      if (dist[k] > dv)
        n = k;
      else
        sym = k;
    }
    uint32_t x = dist[sym] * len;
    uint32_t next = dist[sym + 1] * len;  // read for the last symbol too: a mask, not a branch
    uint32_t last = 0u - static_cast<uint32_t>(sym == m.last_symbol_);
    uint32_t y = (next & ~last) | (length & last);
    value -= x;
    length = y - x;
    settle(value, length);
    value_ = value;
    length_ = length;
    ++m.symbol_count()[sym];
    if (--m.symbols_until_update_ == 0) m.update();
    return sym;
  }
  uint32_t read_bits(uint32_t bits) {
    if (bits > 19) {
      uint32_t low = read_short();
      bits -= 16;
      uint32_t high = read_bits(bits) << 16;
      return high | low;
    }
    uint32_t sym = value_ / (length_ >>= bits);
    value_ -= length_ * sym;
    if (length_ < kMinLength) renorm();
    return sym;
  }
  uint32_t read_short() {
    uint32_t sym = value_ / (length_ >>= 16);
    value_ -= length_ * sym;
    if (length_ < kMinLength) renorm();
    return sym & 0xFFFF;
  }
  uint32_t read_int() {
    uint32_t low = read_short();
    uint32_t high = read_short();
    return (high << 16) | low;
  }
  ByteInput* input() const { return in_; }

 private:
  void renorm() { renorm(value_, length_); }
  // Renormalisation without a branch on whether it is due, which goes either way at
  // random: as many bytes as length has leading zero bytes (none when it is large enough),
  // taken from one 4-byte load wherever four bytes remain.
  [[gnu::always_inline]] void settle(uint32_t& value, uint32_t& length) {
    ByteInput* in = in_;
    if (in->end - in->cur >= 4) [[likely]] {
      const uint32_t shift = (static_cast<uint32_t>(__builtin_clz(length | 1)) >> 3) << 3;
      uint32_t word;
      std::memcpy(&word, in->cur, 4);
      word = __builtin_bswap32(word);
      value = (value << shift) | static_cast<uint32_t>(uint64_t{word} >> (32 - shift));
      length <<= shift;
      in->cur += shift >> 3;
    } else if (length < kMinLength) {
      renorm(value, length);
    }
  }
  [[gnu::always_inline]] void renorm(uint32_t& value, uint32_t& length) {
    ByteInput* in = in_;
    do {
      value = (value << 8) | in->get();
    } while ((length <<= 8) < kMinLength);
  }
  ByteInput* in_ = nullptr;
  uint32_t value_ = 0, length_ = kMaxLength;
};

// Writes into `out` past its size as it was: the vector is grown ahead in large steps and
// holds the stream only once done() has cut it to what was written. Coder state is kept
// in locals per symbol, as in the decoder: the byte stores may alias every member. The
// write position is a pointer checked against the vector's end, moved only when it grows.
class ArithEncoder {
 public:
  ArithEncoder() = default;
  explicit ArithEncoder(std::vector<uint8_t>* out) { start(out); }
  ArithEncoder(const ArithEncoder&) = delete;
  ArithEncoder& operator=(const ArithEncoder&) = delete;

  // Starts a new stream appended to `out`.
  void start(std::vector<uint8_t>* out) {
    out_ = out;
    start_ = out->size();
    at_ = out->data() + start_;
    end_ = out->data() + out->size();
    base_ = 0;
    length_ = kMaxLength;
  }

  [[gnu::always_inline]] void encode_bit(BitModel& m, uint32_t sym) {
    uint32_t base = base_, length = length_;
    uint32_t x = m.bit_0_prob * (length >> kBitLengthShift);
    if (sym == 0) {
      length = x;
      ++m.bit_0_count;
    } else {
      uint32_t init_base = base;
      base += x;
      length -= x;
      if (init_base > base) propagate_carry();
    }
    settle(base, length);
    base_ = base;
    length_ = length;
    if (--m.bits_until_update == 0) m.update();
  }
  [[gnu::always_inline]] void encode_symbol(SymbolModel& m, uint32_t sym) {
    uint32_t base = base_, length = length_;
    const uint32_t* dist = m.distribution();
    uint32_t init_base = base;
    uint32_t len = length >> kSymLengthShift;
    uint32_t x = dist[sym] * len;
    uint32_t next = dist[sym + 1] * len;  // read for the last symbol too: a mask, not a branch
    uint32_t last = 0u - static_cast<uint32_t>(sym == m.last_symbol_);
    base += x;
    length = ((next & ~last) | (length & last)) - x;
    if (init_base > base) propagate_carry();
    settle(base, length);
    base_ = base;
    length_ = length;
    ++m.symbol_count()[sym];
    if (--m.symbols_until_update_ == 0) m.update();
  }
  void write_bits(uint32_t bits, uint32_t sym) {
    if (bits > 19) {
      write_short(sym & 0xFFFF);
      sym >>= 16;
      bits -= 16;
    }
    uint32_t init_base = base_;
    base_ += sym * (length_ >>= bits);
    if (init_base > base_) propagate_carry();
    if (length_ < kMinLength) renorm(base_, length_);
  }
  void write_short(uint32_t sym) {
    uint32_t init_base = base_;
    base_ += sym * (length_ >>= 16);
    if (init_base > base_) propagate_carry();
    if (length_ < kMinLength) renorm(base_, length_);
  }
  void write_int(uint32_t sym) {
    write_short(sym & 0xFFFF);
    write_short(sym >> 16);
  }
  // Ends the stream so that a decoder reading it consumes exactly the bytes written.
  void done() {
    uint32_t init_base = base_;
    bool another_byte = true;
    if (length_ > 2 * kMinLength) {
      base_ += kMinLength;
      length_ = kMinLength >> 1;
    } else {
      base_ += kMinLength >> 1;
      length_ = kMinLength >> 9;
      another_byte = false;
    }
    if (init_base > base_) propagate_carry();
    renorm(base_, length_);
    room();
    at_[0] = at_[1] = at_[2] = 0;
    out_->resize(static_cast<size_t>(at_ - out_->data()) + (another_byte ? 3 : 2));
  }

 private:
  static constexpr size_t kGrowBytes = 1 << 14;
  static constexpr size_t kMostBytesAStep = 4;  // what one renormalisation can write

  void room() {
    if (static_cast<size_t>(end_ - at_) < kMostBytesAStep) grow();
  }
  [[gnu::noinline]] void grow() {
    const size_t pos = static_cast<size_t>(at_ - out_->data());
    out_->resize(std::max(out_->size() * 2, out_->size() + kGrowBytes));
    at_ = out_->data() + pos;
    end_ = out_->data() + out_->size();
  }
  void propagate_carry() {
    uint8_t* first = out_->data() + start_;
    for (uint8_t* b = at_; b-- != first;) {
      if (*b == 0xFF) {
        *b = 0;
      } else {
        ++*b;
        break;
      }
    }
  }
  // Renormalisation without a branch on whether it is due, as in the decoder: the top
  // bytes of base go out in one 4-byte store, of which only those due are kept (the rest
  // is written over later or cut off by done()).
  [[gnu::always_inline]] void settle(uint32_t& base, uint32_t& length) {
    room();
    const uint32_t shift = (static_cast<uint32_t>(__builtin_clz(length | 1)) >> 3) << 3;
    const uint32_t word = __builtin_bswap32(base);
    std::memcpy(at_, &word, 4);
    at_ += shift >> 3;
    base <<= shift;
    length <<= shift;
  }
  [[gnu::always_inline]] void renorm(uint32_t& base, uint32_t& length) {
    room();
    uint8_t* p = at_;
    do {
      *p++ = static_cast<uint8_t>(base >> 24);
      base <<= 8;
    } while ((length <<= 8) < kMinLength);
    at_ = p;
  }
  std::vector<uint8_t>* out_ = nullptr;
  size_t start_ = 0;
  uint8_t* at_ = nullptr;   // the next byte to write
  uint8_t* end_ = nullptr;  // the end of out_'s bytes
  uint32_t base_ = 0, length_ = kMaxLength;
};

// Range and context layout shared by the integer decompressor and compressor.
struct IntCoderShape {
  IntCoderShape(uint32_t bits, uint32_t contexts, uint32_t bits_high = 8, uint32_t range = 0)
      : contexts(contexts), bits_high(bits_high) {
    if (range) {
      corr_bits = 0;
      corr_range = range;
      while (range) {
        range >>= 1;
        ++corr_bits;
      }
      if (corr_range == (1u << (corr_bits - 1))) --corr_bits;
      corr_min = -static_cast<int32_t>(corr_range / 2);
      corr_max = static_cast<int32_t>(corr_min + corr_range - 1);
    } else if (bits && bits < 32) {
      corr_bits = bits;
      corr_range = 1u << bits;
      corr_min = -static_cast<int32_t>(corr_range / 2);
      corr_max = static_cast<int32_t>(corr_min + corr_range - 1);
    } else {
      corr_bits = 32;
      corr_range = 0;
      corr_min = INT32_MIN;
      corr_max = INT32_MAX;
    }
  }
  uint32_t contexts, bits_high;
  uint32_t corr_bits = 0, corr_range = 0;
  int32_t corr_min = 0, corr_max = 0;
};

// Models of one integer coder, made the same way for decoding and encoding.
struct IntModels {
  IntModels(const IntCoderShape& s, bool for_decoder) {
    bits.reserve(s.contexts);
    for (uint32_t i = 0; i < s.contexts; ++i) bits.emplace_back(s.corr_bits + 1, for_decoder);
    corrector.reserve(s.corr_bits + 1);
    corrector.emplace_back(2, for_decoder);  // slot 0 is the bit model below
    for (uint32_t i = 1; i <= s.corr_bits; ++i) {
      uint32_t n = i <= s.bits_high ? (1u << i) : (1u << s.bits_high);
      corrector.emplace_back(n, for_decoder);
    }
  }
  void reset() {
    for (SymbolModel& m : bits) m.reset();
    corrector0.init();
    for (SymbolModel& m : corrector) m.reset();
  }
  std::vector<SymbolModel> bits;
  BitModel corrector0;
  std::vector<SymbolModel> corrector;
};

class IntDecoder {
 public:
  IntDecoder(ArithDecoder* dec, uint32_t bits, uint32_t contexts = 1, uint32_t bits_high = 8,
             uint32_t range = 0)
      : dec_(dec), shape_(bits, contexts, bits_high, range), models_(shape_, true) {}
  void reset() {
    models_.reset();
    k_ = 0;
  }

  [[gnu::always_inline]] int32_t decompress(int32_t pred, uint32_t context = 0) {
    int32_t corr = read_corrector(models_.bits[context]);
    if (shape_.corr_range == 0)
      return static_cast<int32_t>(static_cast<uint32_t>(pred) + static_cast<uint32_t>(corr));
    int64_t real = static_cast<int64_t>(pred) + corr;
    if (real < 0)
      real += shape_.corr_range;
    else if (real >= static_cast<int64_t>(shape_.corr_range))
      real -= shape_.corr_range;
    return static_cast<int32_t>(real);
  }
  uint32_t k() const { return k_; }

 private:
  [[gnu::always_inline]] int32_t read_corrector(SymbolModel& mbits) {
    uint32_t k = dec_->decode_symbol(mbits);
    k_ = k;
    if (k == 0) return static_cast<int32_t>(dec_->decode_bit(models_.corrector0));
    if (k >= 32) return shape_.corr_min;
    uint32_t c;
    if (k <= shape_.bits_high) {
      c = dec_->decode_symbol(models_.corrector[k]);
    } else {
      uint32_t k1 = k - shape_.bits_high;
      c = dec_->decode_symbol(models_.corrector[k]);
      uint32_t c1 = dec_->read_bits(k1);
      c = (c << k1) | (c1 & ((1u << k1) - 1));
    }
    // c + 1 from the upper half of its range, c - (2^k - 1) from the lower, by a select.
    const uint64_t below = static_cast<uint64_t>(c < (1u << (k - 1))) << k;
    return static_cast<int32_t>(static_cast<uint32_t>(uint64_t{c} + 1 - below));
  }
  ArithDecoder* dec_;
  IntCoderShape shape_;
  IntModels models_;
  uint32_t k_ = 0;
};

class IntEncoder {
 public:
  IntEncoder(ArithEncoder* enc, uint32_t bits, uint32_t contexts = 1, uint32_t bits_high = 8,
             uint32_t range = 0)
      : enc_(enc), shape_(bits, contexts, bits_high, range), models_(shape_, false) {}
  void reset() {
    models_.reset();
    k_ = 0;
  }

  void compress(int32_t pred, int32_t real, uint32_t context = 0) {
    int32_t corr;
    if (shape_.corr_range == 0) {
      corr = static_cast<int32_t>(static_cast<uint32_t>(real) - static_cast<uint32_t>(pred));
    } else {
      int64_t c = static_cast<int64_t>(real) - pred;
      if (c < shape_.corr_min)
        c += shape_.corr_range;
      else if (c > shape_.corr_max)
        c -= shape_.corr_range;
      corr = static_cast<int32_t>(c);
    }
    write_corrector(corr, models_.bits[context]);
  }
  uint32_t k() const { return k_; }

 private:
  void write_corrector(int32_t c, SymbolModel& mbits) {
    uint32_t c1 = c <= 0 ? 0u - static_cast<uint32_t>(c) : static_cast<uint32_t>(c) - 1;
    uint32_t k = c1 ? 32 - static_cast<uint32_t>(__builtin_clz(c1)) : 0;  // bits of c1
    k_ = k;
    enc_->encode_symbol(mbits, k);
    if (k == 0) {
      enc_->encode_bit(models_.corrector0, static_cast<uint32_t>(c));
      return;
    }
    if (k >= 32) return;
    // c - 1 from the positive side, c + (2^k - 1) from the negative, by a select.
    const uint32_t cu = static_cast<uint32_t>(c) - 1 + (static_cast<uint32_t>(c < 0) << k);
    if (k <= shape_.bits_high) {
      enc_->encode_symbol(models_.corrector[k], cu);
    } else {
      uint32_t k1 = k - shape_.bits_high;
      uint32_t low = cu & ((1u << k1) - 1);
      enc_->encode_symbol(models_.corrector[k], cu >> k1);
      enc_->write_bits(k1, low);
    }
  }
  ArithEncoder* enc_;
  IntCoderShape shape_;
  IntModels models_;
  uint32_t k_ = 0;
};

// Running median of the last five values, updated in the format's own order: the value
// drops the highest or the lowest of the five in turn (the highest while `high_`) and takes
// its sorted place among the other four; `high_` turns when it lands on the far side of
// the median. Written with min and max, as the branches a step would take are random.
class Median5 {
 public:
  void init() {
    for (auto& v : values_) v = 0;
    high_ = true;
  }
  int32_t get() const { return values_[2]; }
  void add(int32_t v) {
    int32_t* a = values_;
    const bool high = high_;
    high_ = (v < a[2]) | (!high & (v == a[2]));
    const int32_t* b = a + (high ? 0 : 1);  // the four kept
    const int32_t b0 = b[0], b1 = b[1], b2 = b[2], b3 = b[3];
    a[0] = min_of(b0, v);
    a[1] = min_of(b1, max_of(b0, v));
    a[2] = min_of(b2, max_of(b1, v));
    a[3] = min_of(b3, max_of(b2, v));
    a[4] = max_of(b3, v);
  }

 private:
  // By masks: the compiler turns std::min into a branch here.
  static int32_t min_of(int32_t x, int32_t y) { return y ^ ((x ^ y) & -static_cast<int32_t>(x < y)); }
  static int32_t max_of(int32_t x, int32_t y) { return x ^ ((x ^ y) & -static_cast<int32_t>(x < y)); }
  int32_t values_[5] = {0, 0, 0, 0, 0};
  bool high_ = true;
};

inline uint8_t fold8(int32_t n) {
  return static_cast<uint8_t>(n & 0xFF);
}
inline int32_t clamp8(int32_t n) {
  return n < 0 ? 0 : (n > 255 ? 255 : n);
}

}  // namespace las::laz
