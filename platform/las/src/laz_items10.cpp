// Point-wise item codecs (version 2) of point formats 0..5: POINT10, GPSTIME11, RGB12, BYTE.

#include <algorithm>
#include <array>
#include <cmath>
#include <iterator>

#include "laz_fields.h"
#include "laz_items.h"

namespace las::laz {
namespace {

// Return-number contexts: which of the (number of returns, return number) pairs share
// statistics. Both tables are part of the format.
constexpr uint8_t kReturnMap[8][8] = {{15, 14, 13, 12, 11, 10, 9, 8},  {14, 0, 1, 3, 6, 10, 10, 9},
                                      {13, 1, 2, 4, 7, 11, 11, 10},    {12, 3, 4, 5, 8, 12, 12, 11},
                                      {11, 6, 7, 8, 9, 13, 13, 12},    {10, 10, 11, 12, 13, 14, 14, 13},
                                      {9, 10, 11, 12, 13, 14, 15, 14}, {8, 9, 10, 11, 12, 13, 14, 15}};
// Each entry is the distance between the two numbers, so n = 3 and r = 1 gives 2. It picks which
// of the eight remembered heights predicts z.
constexpr uint8_t kReturnLevel[8][8] = {
    {0, 1, 2, 3, 4, 5, 6, 7}, {1, 0, 1, 2, 3, 4, 5, 6}, {2, 1, 0, 1, 2, 3, 4, 5}, {3, 2, 1, 0, 1, 2, 3, 4},
    {4, 3, 2, 1, 0, 1, 2, 3}, {5, 4, 3, 2, 1, 0, 1, 2}, {6, 5, 4, 3, 2, 1, 0, 1}, {7, 6, 5, 4, 3, 2, 1, 0}};

// Clears the lowest bit so that two neighbouring k values share one context: 6 and 7 both give 6.
inline uint32_t even(uint32_t k) {
  return k & ~1u;
}
// Yields 0 to 21, which is why the y coder is built with 22 contexts. The even part comes from k,
// capped at 20, and the lowest bit marks a single return: k = 7 gives 6 for n = 2 and 7 for n = 1.
inline uint32_t dy_context(uint32_t n, uint32_t k) {
  return (n == 1) + (k < 20 ? even(k) : 20);
}
// The same scheme capped at 18, so the result stays within 0 to 19 and fits the 20 contexts of the
// z coder.
inline uint32_t z_context(uint32_t n, uint32_t k) {
  return (n == 1) + (k < 18 ? even(k) : 18);
}

// Unpacked form of the 20-byte record. The byte in bits stays packed because it is coded as one
// symbol; the accessors below cut out the parts that select contexts.
struct Point10 {
  int32_t x, y, z;
  uint16_t intensity;
  uint8_t bits, classification, scan_angle, user_data;
  uint16_t source_id;

  // Reads by explicit offset, so padding in the struct does not matter. The caller must supply 20
  // readable bytes, which has_pointwise_codec() ensures by checking the item size.
  void load(const uint8_t* p) {
    x = read_i32(p);
    y = read_i32(p + 4);
    z = read_i32(p + 8);
    intensity = read_u16(p + 12);
    bits = p[14];
    classification = p[15];
    scan_angle = p[16];
    user_data = p[17];
    source_id = read_u16(p + 18);
  }
  void store(uint8_t* p) const {
    put_i32(p, x);
    put_i32(p + 4, y);
    put_i32(p + 8, z);
    put_u16(p + 12, intensity);
    p[14] = bits;
    p[15] = classification;
    p[16] = scan_angle;
    p[17] = user_data;
    put_u16(p + 18, source_id);
  }
  // The mask limits the result to 0 to 7, so it can index both return tables without a further
  // check. The same holds for returns().
  uint32_t return_number() const { return bits & 7u; }
  uint32_t returns() const { return (bits >> 3) & 7u; }
  uint32_t scan_direction() const { return (bits >> 6) & 1u; }
};

// Models chosen by a previous byte value, made when first needed.
template <bool ForDecoder>
class ModelTable {
 public:
  explicit ModelTable(uint32_t symbols) : symbols_(symbols) {}
  // The index must be below 256; the callers here pass a byte value. Creating models on demand
  // avoids allocating 256 of them per table when a file uses only a few values.
  SymbolModel& operator[](uint32_t i) {
    if (!models_[i]) models_[i] = std::make_unique<SymbolModel>(symbols_, ForDecoder);
    return *models_[i];
  }
  // Models already made are reset and kept, so a new chunk does not allocate them again.
  void reset() {
    for (auto& m : models_)
      if (m) m->reset();
  }

 private:
  uint32_t symbols_;
  std::array<std::unique_ptr<SymbolModel>, 256> models_;
};

template <bool ForDecoder>
struct Point10Models {
  // The state of a chunk's start, but for the last point, which init() sets.
  void reset() {
    // Both directions must start from the same state and update it in the same order, since the
    // stream holds no copy of the statistics.
    changed_values.reset();
    for (SymbolModel& m : scan_angle) m.reset();
    bit_byte.reset();
    classification.reset();
    user_data.reset();
    std::fill(std::begin(last_intensity), std::end(last_intensity), uint16_t{0});
    for (Median5& m : last_x_diff) m.init();
    for (Median5& m : last_y_diff) m.init();
    // Heights start at zero and not at the first point's z, so the first point of a level is coded
    // against 0.
    std::fill(std::begin(last_height), std::end(last_height), 0);
  }
  // 64 symbols cover each combination of the six change bits, one bit per field or packed byte.
  SymbolModel changed_values{64, ForDecoder};
  SymbolModel scan_angle[2] = {SymbolModel(256, ForDecoder), SymbolModel(256, ForDecoder)};
  ModelTable<ForDecoder> bit_byte{256}, classification{256}, user_data{256};
  // Indexed by the class from kReturnMap, whose values run from 0 to 15, as are the two median
  // arrays below.
  uint16_t last_intensity[16] = {};
  Median5 last_x_diff[16], last_y_diff[16];
  int32_t last_height[8] = {};
  Point10 last{};
};

// Rebuilds each point in place on top of the previous one. A six-bit symbol tells which attributes
// changed, those follow in a fixed order, and x, y and z are then read for every point.
class Point10Decoder final : public PointwiseItemDecoder {
 public:
  // The last argument of a coder is its number of contexts and must exceed the highest one that
  // decode() passes: 0 to 3 for intensity, 0 or 1 for dx, 0 to 21 for dy and 0 to 19 for z.
  explicit Point10Decoder(ArithDecoder* dec)
      : dec_(dec),
        ic_intensity_(dec, 16, 4),
        ic_source_(dec, 16),
        ic_dx_(dec, 32, 2),
        ic_dy_(dec, 32, 22),
        ic_z_(dec, 32, 20) {}
  // Must run before the first decode() of a chunk. The given item is the chunk's first point in
  // plain form; it becomes the predecessor of the next one and is not decoded here.
  void init(const uint8_t* item) override {
    m_.reset();
    for (auto* ic : {&ic_intensity_, &ic_source_, &ic_dx_, &ic_dy_, &ic_z_}) ic->reset();
    m_.last.load(item);
  }
  void decode(uint8_t* item) override {
    Point10& last = m_.last;
    // From the highest bit down: packed bits, intensity, classification, scan angle, user data,
    // source id. A value of 40 (32 + 8) means that packed bits and classification follow.
    uint32_t changed = dec_->decode_symbol(m_.changed_values);
    uint32_t r, n, m, l;
    if (changed) {
      // This has to come first, because the return class, the level and the scan direction used
      // below are taken from the new byte. The model itself is chosen by the old byte.
      if (changed & 32) last.bits = static_cast<uint8_t>(dec_->decode_symbol(m_.bit_byte[last.bits]));
      r = last.return_number();
      n = last.returns();
      m = kReturnMap[n][r];
      l = kReturnLevel[n][r];
      if (changed & 16) {
        // Predicted from the last intensity of the same return class. Classes 0, 1 and 2 have
        // their own context and the other thirteen share context 3.
        last.intensity = static_cast<uint16_t>(ic_intensity_.decompress(m_.last_intensity[m], m < 3 ? m : 3));
        m_.last_intensity[m] = last.intensity;
      } else {
        last.intensity = m_.last_intensity[m];
      }
      if (changed & 8)
        last.classification =
            static_cast<uint8_t>(dec_->decode_symbol(m_.classification[last.classification]));
      if (changed & 4) {
        uint32_t v = dec_->decode_symbol(m_.scan_angle[last.scan_direction()]);
        // The symbol is a difference modulo 256. From 10 to 4 it is -6, stored as 250, and 250 +
        // 10 = 260 folds back to 4.
        last.scan_angle = fold8(static_cast<int32_t>(v + last.scan_angle));
      }
      if (changed & 2)
        last.user_data = static_cast<uint8_t>(dec_->decode_symbol(m_.user_data[last.user_data]));
      if (changed & 1) last.source_id = static_cast<uint16_t>(ic_source_.decompress(last.source_id));
    } else {
      r = last.return_number();
      n = last.returns();
      m = kReturnMap[n][r];
      l = kReturnLevel[n][r];
    }
    // The x step is predicted by the median of recent steps in the same return class, with a
    // separate context for single returns.
    int32_t diff = ic_dx_.decompress(m_.last_x_diff[m].get(), n == 1);
    // The sum is made in unsigned arithmetic, which wraps modulo 2^32; a signed overflow would be
    // undefined. The encoder subtracts in the same way, so steps across the integer limits still
    // round-trip.
    last.x = static_cast<int32_t>(static_cast<uint32_t>(last.x) + static_cast<uint32_t>(diff));
    m_.last_x_diff[m].add(diff);
    // The context uses k() from the x step just decoded, so x has to be read before y.
    diff = ic_dy_.decompress(m_.last_y_diff[m].get(), dy_context(n, ic_dx_.k()));
    last.y = static_cast<int32_t>(static_cast<uint32_t>(last.y) + static_cast<uint32_t>(diff));
    m_.last_y_diff[m].add(diff);
    // Averages the sizes of the two horizontal steps: 7 and 10 give 8, so the z context is 8 for
    // several returns and 9 for a single one.
    uint32_t k = (ic_dx_.k() + ic_dy_.k()) / 2;
    // Height is predicted from the last point at the same return level, not from the previous
    // point, since returns of one pulse can lie far apart in height.
    last.z = ic_z_.decompress(m_.last_height[l], z_context(n, k));
    m_.last_height[l] = last.z;
    last.store(item);
  }

 private:
  // Borrowed, not owned; it has to outlive this object.
  ArithDecoder* dec_;
  Point10Models<true> m_;
  IntDecoder ic_intensity_, ic_source_, ic_dx_, ic_dy_, ic_z_;
};

// Mirror of Point10Decoder. Symbols, contexts and updates must keep the decoder's order exactly,
// or the two sets of statistics drift apart and the rest of the chunk is misread.
class Point10Encoder final : public PointwiseItemEncoder {
 public:
  explicit Point10Encoder(ArithEncoder* enc)
      : enc_(enc),
        ic_intensity_(enc, 16, 4),
        ic_source_(enc, 16),
        ic_dx_(enc, 32, 2),
        ic_dy_(enc, 32, 22),
        ic_z_(enc, 32, 20) {}
  void init(const uint8_t* item) override {
    m_.reset();
    for (auto* ic : {&ic_intensity_, &ic_source_, &ic_dx_, &ic_dy_, &ic_z_}) ic->reset();
    m_.last.load(item);
  }
  void encode(const uint8_t* item) override {
    Point10 p;
    p.load(item);
    Point10& last = m_.last;
    uint32_t r = p.return_number(), n = p.returns();
    uint32_t m = kReturnMap[n][r], l = kReturnLevel[n][r];
    // Unchanged means equal to the intensity remembered for this return class (what a
    // reader restores), not to the previous point's.
    bool intensity_changed = m_.last_intensity[m] != p.intensity;
    // Each comparison yields 0 or 1 and is shifted to the bit that decode() tests.
    uint32_t changed = ((last.bits != p.bits) << 5) | (intensity_changed << 4) |
                       ((last.classification != p.classification) << 3) |
                       ((last.scan_angle != p.scan_angle) << 2) | ((last.user_data != p.user_data) << 1) |
                       (last.source_id != p.source_id);
    enc_->encode_symbol(m_.changed_values, changed);
    // The model is chosen by the old byte, the only one a reader knows at this point.
    if (changed & 32) enc_->encode_symbol(m_.bit_byte[last.bits], p.bits);
    if (changed & 16) {
      ic_intensity_.compress(m_.last_intensity[m], p.intensity, m < 3 ? m : 3);
      m_.last_intensity[m] = p.intensity;
    }
    if (changed & 8) enc_->encode_symbol(m_.classification[last.classification], p.classification);
    // The direction is that of the new point, which the reader has already taken from the packed
    // bits. The difference lies between -255 and 255 and fold8() reduces it to one byte.
    if (changed & 4)
      enc_->encode_symbol(m_.scan_angle[p.scan_direction()],
                          fold8(static_cast<int32_t>(p.scan_angle) - last.scan_angle));
    if (changed & 2) enc_->encode_symbol(m_.user_data[last.user_data], p.user_data);
    if (changed & 1) ic_source_.compress(last.source_id, p.source_id);

    int32_t diff = static_cast<int32_t>(static_cast<uint32_t>(p.x) - static_cast<uint32_t>(last.x));
    ic_dx_.compress(m_.last_x_diff[m].get(), diff, n == 1);
    m_.last_x_diff[m].add(diff);
    diff = static_cast<int32_t>(static_cast<uint32_t>(p.y) - static_cast<uint32_t>(last.y));
    // As in the decoder, the context depends on the x call just made, so the two calls cannot be
    // swapped.
    ic_dy_.compress(m_.last_y_diff[m].get(), diff, dy_context(n, ic_dx_.k()));
    m_.last_y_diff[m].add(diff);
    uint32_t k = (ic_dx_.k() + ic_dy_.k()) / 2;
    ic_z_.compress(m_.last_height[l], p.z, z_context(n, k));
    m_.last_height[l] = p.z;
    // Replaced only at the end, because the old values select models and serve as predictions
    // above.
    last = p;
  }

 private:
  ArithEncoder* enc_;
  Point10Models<false> m_;
  IntEncoder ic_intensity_, ic_source_, ic_dx_, ic_dy_, ic_z_;
};

// Adapts GpsTimeDecoder to the item interface. The time is handled as a raw 64-bit pattern, not as
// a floating-point number.
class GpsTime11Decoder final : public PointwiseItemDecoder {
 public:
  explicit GpsTime11Decoder(ArithDecoder* dec) : gps_(dec, kGpsV2) {}
  void init(const uint8_t* item) override { gps_.init(read_u64(item)); }
  void decode(uint8_t* item) override {
    // A failed decode only raises the inherited flag. The item is still written, so the caller has
    // to look at the flag to learn of it.
    if (!gps_.decode()) damaged = true;
    put_u64(item, gps_.value());
  }

 private:
  GpsTimeDecoder gps_;
};

class GpsTime11Encoder final : public PointwiseItemEncoder {
 public:
  explicit GpsTime11Encoder(ArithEncoder* enc) : gps_(enc, kGpsV2) {}
  void init(const uint8_t* item) override { gps_.init(read_u64(item)); }
  void encode(const uint8_t* item) override { gps_.encode(read_u64(item)); }

 private:
  GpsTimeEncoder gps_;
};

class Rgb12Decoder final : public PointwiseItemDecoder {
 public:
  explicit Rgb12Decoder(ArithDecoder* dec) : rgb_(dec) {}
  void init(const uint8_t* item) override { rgb_.init(item); }
  void decode(uint8_t* item) override { rgb_.decode(item); }

 private:
  RgbDecoder rgb_;
};

class Rgb12Encoder final : public PointwiseItemEncoder {
 public:
  explicit Rgb12Encoder(ArithEncoder* enc) : rgb_(enc) {}
  void init(const uint8_t* item) override { rgb_.init(item); }
  void encode(const uint8_t* item) override { rgb_.encode(item); }

 private:
  RgbEncoder rgb_;
};

// Codes each byte position on its own: one model per position, holding the difference from the
// same byte of the previous point.
class ByteDecoder final : public PointwiseItemDecoder {
 public:
  ByteDecoder(ArithDecoder* dec, uint32_t size) : dec_(dec), last_(size) {
    models_.reserve(size);
    for (uint32_t i = 0; i < size; ++i) models_.emplace_back(256, true);
  }
  void init(const uint8_t* item) override {
    for (SymbolModel& m : models_) m.reset();
    std::memcpy(last_.data(), item, last_.size());
  }
  void decode(uint8_t* item) override {
    for (size_t i = 0; i < last_.size(); ++i) {
      // The addition wraps at 256: a previous 250 and a symbol of 10 give 4. last_ is updated in
      // place and copied out after the loop.
      last_[i] = fold8(static_cast<int32_t>(last_[i] + dec_->decode_symbol(models_[i])));
    }
    std::memcpy(item, last_.data(), last_.size());
  }

 private:
  ArithDecoder* dec_;
  std::vector<uint8_t> last_;
  std::vector<SymbolModel> models_;
};

class ByteEncoder final : public PointwiseItemEncoder {
 public:
  ByteEncoder(ArithEncoder* enc, uint32_t size) : enc_(enc), last_(size) {
    models_.reserve(size);
    for (uint32_t i = 0; i < size; ++i) models_.emplace_back(256, false);
  }
  void init(const uint8_t* item) override {
    for (SymbolModel& m : models_) m.reset();
    std::memcpy(last_.data(), item, last_.size());
  }
  void encode(const uint8_t* item) override {
    for (size_t i = 0; i < last_.size(); ++i) {
      // The inverse of the decoder's sum: from 250 to 4 the difference is -246, which folds to 10.
      enc_->encode_symbol(models_[i], fold8(static_cast<int32_t>(item[i]) - last_[i]));
    }
    // Copied after the loop, since the differences need the previous bytes.
    std::memcpy(last_.data(), item, last_.size());
  }

 private:
  ArithEncoder* enc_;
  std::vector<uint8_t> last_;
  std::vector<SymbolModel> models_;
};

}  // namespace

// The exact sizes matter because the codecs read and write at fixed offsets without checking
// lengths. Extra bytes may have any size from 1 up.
bool has_pointwise_codec(const LazItem& item) {
  if (item.version != 2) return false;
  switch (item.type) {
    case kItemPoint10:
      return item.size == 20;
    case kItemGpsTime11:
      return item.size == 8;
    case kItemRgb12:
      return item.size == 6;
    case kItemByte:
      return item.size >= 1;
    default:
      return false;
  }
}

// Returns null for an item without a codec here, so the caller must test the result. The decoder
// keeps the pointer dec but does not own it.
std::unique_ptr<PointwiseItemDecoder> make_pointwise_decoder(const LazItem& item, ArithDecoder* dec) {
  if (!has_pointwise_codec(item)) return nullptr;
  switch (item.type) {
    case kItemPoint10:
      return std::make_unique<Point10Decoder>(dec);
    case kItemGpsTime11:
      return std::make_unique<GpsTime11Decoder>(dec);
    case kItemRgb12:
      return std::make_unique<Rgb12Decoder>(dec);
    // Only kItemByte can reach this, since has_pointwise_codec() has rejected the other types.
    default:
      return std::make_unique<ByteDecoder>(dec, item.size);
  }
}

// Accepts exactly the items that make_pointwise_decoder() accepts, because both ask
// has_pointwise_codec() first.
std::unique_ptr<PointwiseItemEncoder> make_pointwise_encoder(const LazItem& item, ArithEncoder* enc) {
  if (!has_pointwise_codec(item)) return nullptr;
  switch (item.type) {
    case kItemPoint10:
      return std::make_unique<Point10Encoder>(enc);
    case kItemGpsTime11:
      return std::make_unique<GpsTime11Encoder>(enc);
    case kItemRgb12:
      return std::make_unique<Rgb12Encoder>(enc);
    default:
      return std::make_unique<ByteEncoder>(enc, item.size);
  }
}

}  // namespace las::laz
