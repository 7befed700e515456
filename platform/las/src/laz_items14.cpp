// Layered item codecs (versions 3 and 4, which share one layout) of point formats 6..10:
// POINT14, RGB14, RGBNIR14, BYTE14. Each attribute has its own arithmetic stream (layer),
// and each scanner channel its own statistics (context).

#include <array>
#include <optional>

#include "laz_fields.h"
#include "laz_items.h"

namespace las::laz {
namespace {

// The test is strictly greater, so an overrun of 4 still passes and 5 marks the layer as damaged.
constexpr uint64_t kOverrunSlack = 4;  // a decoder may look a few bytes past a layer's end

// Return contexts of the 1.4 point, indexed [number of returns][return number]: six
// classes for the coordinate medians (single, first and last of two, first, last and
// intermediate of more; pairs no valid pulse has are spread over the same six). Part of
// the format.
constexpr uint8_t kReturnMap6[16][16] = {
    {0, 1, 2, 3, 5, 4, 3, 5, 5, 4, 4, 4, 4, 4, 4, 4}, {1, 0, 1, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3},
    {2, 1, 2, 5, 5, 5, 5, 5, 5, 5, 5, 3, 3, 3, 3, 3}, {3, 3, 5, 4, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5},
    {5, 3, 5, 5, 4, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5}, {4, 3, 5, 5, 5, 4, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5},
    {3, 3, 5, 5, 5, 5, 4, 5, 5, 5, 5, 5, 5, 5, 5, 5}, {5, 3, 5, 5, 5, 5, 5, 4, 5, 5, 5, 5, 5, 5, 5, 5},
    {5, 3, 5, 5, 5, 5, 5, 5, 4, 5, 5, 5, 5, 5, 5, 5}, {4, 3, 5, 5, 5, 5, 5, 5, 5, 4, 5, 5, 5, 5, 5, 5},
    {4, 3, 5, 5, 5, 5, 5, 5, 5, 5, 4, 5, 5, 5, 5, 5}, {4, 3, 3, 5, 5, 5, 5, 5, 5, 5, 5, 4, 4, 5, 5, 5},
    {4, 3, 3, 5, 5, 5, 5, 5, 5, 5, 5, 4, 4, 4, 5, 5}, {4, 3, 3, 5, 5, 5, 5, 5, 5, 5, 5, 5, 4, 4, 4, 5},
    {4, 3, 3, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 4, 4, 4}, {4, 3, 3, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 4, 4}};

// The distance between the two numbers, capped at 7 to index the eight remembered heights: n = 15
// and r = 1 differ by 14 and give 7. The larger is put first because an unsigned difference would
// wrap.
inline uint32_t return_level8(uint32_t n, uint32_t r) {
  uint32_t d = n > r ? n - r : r - n;
  return d < 7 ? d : 7;
}
// Joins neighbouring k values into one context, leaving the lowest bit free for the single-return
// mark.
inline uint32_t even(uint32_t k) {
  return k & ~1u;
}

// Unpacked form of the 30-byte record. gps_changed is not part of the record; it carries over
// whether the last point of a channel had a new time, which helps select the next change model.
struct Point14 {
  int32_t x, y, z;
  uint16_t intensity;
  uint8_t return_number, returns;
  uint8_t class_flags, channel, scan_direction, edge;
  uint8_t classification, user_data;
  uint16_t scan_angle;
  uint16_t source_id;
  uint64_t gps;
  bool gps_changed;

  // Byte 14 holds the return number in its low half and the number of returns in its high half, so
  // 0x21 is return 1 of 2. Byte 15 holds four class flags, two channel bits, the scan direction
  // and the edge bit.
  void load(const uint8_t* p) {
    x = read_i32(p);
    y = read_i32(p + 4);
    z = read_i32(p + 8);
    intensity = read_u16(p + 12);
    return_number = p[14] & 15;
    returns = p[14] >> 4;
    class_flags = p[15] & 15;
    channel = (p[15] >> 4) & 3;
    scan_direction = (p[15] >> 6) & 1;
    edge = p[15] >> 7;
    classification = p[16];
    user_data = p[17];
    scan_angle = read_u16(p + 18);
    source_id = read_u16(p + 20);
    gps = read_u64(p + 22);
    gps_changed = false;
  }
  // The parts are joined without masks, so each must already be within its bit width. The decoder
  // keeps to this through its 16-symbol models, the modulo operations and the bit masks.
  void store(uint8_t* p) const {
    put_i32(p, x);
    put_i32(p + 4, y);
    put_i32(p + 8, z);
    put_u16(p + 12, intensity);
    p[14] = static_cast<uint8_t>(return_number | (returns << 4));
    p[15] = static_cast<uint8_t>(class_flags | (channel << 4) | (scan_direction << 6) | (edge << 7));
    p[16] = classification;
    p[17] = user_data;
    put_u16(p + 18, scan_angle);
    put_u16(p + 20, source_id);
    put_u64(p + 22, gps);
  }
  // Six bits, 0 to 63, matching the 64 symbols and 64 models of the flags layer. The channel is
  // left out because it is coded with the coordinates.
  uint32_t flags() const { return (edge << 5) | (scan_direction << 4) | class_flags; }
};

// The values are the positions of the layers in a chunk, so their order belongs to the format. The
// last name is the count, nine.
enum Layer14 { kXY, kZ, kClass, kFlags, kIntensity, kScanAngle, kUserData, kSource, kGps, kLayers14 };

// One arithmetic stream per layer, plus whether it carries data in this chunk.
template <bool ForDecoder>
struct LayerStreams;

// Only the decoding side is specialised; Point14Encoder keeps its own buffers and encoders.
template <>
struct LayerStreams<true> {
  // An empty layer means that the attribute does not change in the chunk, so its decoder is not
  // started. Layer 0, the coordinates, is started regardless because decode() reads it for every
  // point. The decoder gets a pointer into input[i], so this object must stay where it is while
  // decoding.
  void open(size_t i, std::span<const uint8_t> bytes) {
    input[i].emplace(bytes.data(), bytes.size());
    changed[i] = !bytes.empty();
    if (changed[i] || i == 0) dec[i].init(&*input[i]);
  }
  // Only the first count layers are examined, and those not opened yet are skipped.
  bool damaged(size_t count) const {
    for (size_t i = 0; i < count; ++i)
      if (input[i] && input[i]->overrun > kOverrunSlack) return true;
    return false;
  }
  std::array<std::optional<ByteInput>, kLayers14> input;
  std::array<ArithDecoder, kLayers14> dec;
  std::array<bool, kLayers14> changed{};
};

// Models made on first use. The array has 64 slots, so an index must be below 64; the callers fold
// wider values down to that, as with user_data / 4.
template <bool ForDecoder>
struct Lazy {
  explicit Lazy(uint32_t symbols) : symbols(symbols) {}
  SymbolModel& operator[](uint32_t i) {
    if (!m[i]) m[i] = std::make_unique<SymbolModel>(symbols, ForDecoder);
    return *m[i];
  }
  // Keeps the models made so far and resets only those, so later chunks reuse the allocations.
  void reset() {
    for (auto& model : m)
      if (model) model->reset();
  }
  uint32_t symbols;
  std::array<std::unique_ptr<SymbolModel>, 64> m;
};

// These aliases pick the reading or writing type from one flag, so that the statistics of both
// directions are declared once and cannot differ in layout.
template <bool ForDecoder>
using Coder = std::conditional_t<ForDecoder, ArithDecoder, ArithEncoder>;
template <bool ForDecoder>
using IntCoder = std::conditional_t<ForDecoder, IntDecoder, IntEncoder>;
template <bool ForDecoder>
using GpsCoder = std::conditional_t<ForDecoder, GpsTimeDecoder, GpsTimeEncoder>;

// Statistics of one scanner channel.
template <bool D>
struct Context14 {
  // Ties each integer coder to the stream of its layer; x and y share one. The pointers are kept,
  // so the streams must live as long as the context.
  Context14(Coder<D>* xy, Coder<D>* z, Coder<D>* intensity, Coder<D>* scan_angle, Coder<D>* source,
            Coder<D>* gps)
      : ic_dx(xy, 32, 2),
        ic_dy(xy, 32, 22),
        ic_z(z, 32, 20),
        ic_intensity(intensity, 16, 4),
        ic_scan_angle(scan_angle, 16, 2),
        ic_source(source, 16),
        gps_time(gps, kGpsV3) {}

  // Brings the context to its state at first use in a chunk. The remembered intensities and
  // heights start from the given item, not from zero, so the first prediction is already close.
  void start(const Point14& item) {
    for (SymbolModel& m : changed_values) m.reset();
    scanner_channel.reset();
    number_of_returns.reset();
    return_number.reset();
    return_number_gps_same.reset();
    for (auto* ic : {&ic_dx, &ic_dy, &ic_z, &ic_intensity, &ic_scan_angle, &ic_source}) ic->reset();
    classification.reset();
    flags.reset();
    user_data.reset();
    for (auto& m : x_diff) m.init();
    for (auto& m : y_diff) m.init();
    for (auto& v : last_intensity) v = item.intensity;
    for (auto& v : last_z) v = item.z;
    gps_time.init(item.gps);
    last = item;
    // Needed because the item may be the last point of another channel, copied with its flag still
    // set.
    last.gps_changed = false;
  }

  // One model for each of the eight states of the previous point. 128 symbols hold seven change
  // bits.
  std::array<SymbolModel, 8> changed_values{SymbolModel(128, D), SymbolModel(128, D), SymbolModel(128, D),
                                            SymbolModel(128, D), SymbolModel(128, D), SymbolModel(128, D),
                                            SymbolModel(128, D), SymbolModel(128, D)};
  // Three symbols are enough: a switch goes to one of the other three channels.
  SymbolModel scanner_channel{3, D};
  Lazy<D> number_of_returns{16}, return_number{16};
  // Covers the return-number differences 2 to 14. The differences 0, 1 and 15 are already
  // expressed by the change bits, which leaves 13.
  SymbolModel return_number_gps_same{13, D};
  IntCoder<D> ic_dx, ic_dy, ic_z;
  Lazy<D> classification{256}, flags{64}, user_data{256};
  IntCoder<D> ic_intensity, ic_scan_angle, ic_source;
  GpsCoder<D> gps_time;

  // Twelve entries are the six return classes times two, for an unchanged or a new GPS time.
  Median5 x_diff[12], y_diff[12];
  uint16_t last_intensity[8];
  int32_t last_z[8];
  Point14 last;
};

// Reads the change bits, channel, return numbers, x and y from the first layer, then each other
// attribute from its own layer, always within the statistics of the point's channel. Points are
// rebuilt in place in that channel's last point.
class Point14Decoder final : public LayeredItemDecoder {
 public:
  size_t layer_count() const override { return kLayers14; }
  // Starts a chunk from its first point, given in plain form. The span must hold nine layers. The
  // point's channel is passed out through context, so the codecs of the following items have to be
  // initialised after this one.
  void init(std::span<const std::span<const uint8_t>> layers, const uint8_t* item,
            uint32_t& context) override {
    for (size_t i = 0; i < kLayers14; ++i) s_.open(i, layers[i]);
    started_.fill(false);
    damaged_ = false;
    Point14 p;
    p.load(item);
    current_ = p.channel;
    context = current_;
    start_context(current_, p);
  }
  // Joins two signs of damage: a GPS time that failed to decode, and a layer read too far past its
  // end.
  bool damaged() const override { return damaged_ || s_.damaged(kLayers14); }

  bool decode_run(uint8_t* item, size_t stride, uint64_t count, uint8_t* contexts) override {
    return decode_items(*this, item, stride, count, contexts);
  }
  void decode(uint8_t* item, uint32_t& context) override {
    Context14<true>* c = ctx_[current_].get();
    Point14* last = &c->last;
    ArithDecoder& xy = s_.dec[kXY];

    // Describes the previous point of the channel in three bits: first return, last return, new
    // GPS time. A single return with a new time gives 1 + 2 + 4 = 7.
    uint32_t lpr = (last->return_number == 1 ? 1 : 0) + (last->return_number >= last->returns ? 2 : 0) +
                   (last->gps_changed ? 4 : 0);
    uint32_t changed = xy.decode_symbol(c->changed_values[lpr]);
    if (changed & (1 << 6)) {
      uint32_t diff = xy.decode_symbol(c->scanner_channel);
      // The symbol counts forward from the next channel, modulo 4: from channel 3, symbol 0 leads
      // to 0 and symbol 2 to channel 2. The result cannot be the current channel.
      uint32_t channel = (current_ + diff + 1) % 4;
      // A channel new to this chunk starts from the last point of the channel being left, so this
      // must run before last is redirected.
      if (!started_[channel]) start_context(channel, *last);
      current_ = channel;
      // Written only on a switch; otherwise the caller's value stays, which is what
      // switch_context() relies on.
      context = current_;
      c = ctx_[current_].get();
      last = &c->last;
      // A freshly started context has copied the old channel number along with the point, and
      // store() would write that out.
      last->channel = static_cast<uint8_t>(channel);
    }
    // These three bits sit in the coordinate layer, so the decoder knows whether a value follows
    // in the other layer without touching it.
    bool source_change = changed & (1 << 5);
    bool gps_change = changed & (1 << 4);
    bool scan_angle_change = changed & (1 << 3);

    // Saved first, because last is overwritten in place while the old numbers still select models.
    uint32_t last_n = last->returns, last_r = last->return_number;
    uint32_t n = last_n;
    if (changed & (1 << 2)) {
      n = xy.decode_symbol(c->number_of_returns[last_n]);
      last->returns = static_cast<uint8_t>(n);
    }
    uint32_t r = last_r;
    // The low two bits give the step of the return number: 0 the same, 1 one up, 2 one down, 3
    // coded apart. Adding 15 modulo 16 is a step down, so 0 becomes 15.
    switch (changed & 3) {
      case 0:
        break;
      case 1:
        r = (last_r + 1) % 16;
        break;
      case 2:
        r = (last_r + 15) % 16;
        break;
      default:
        // With a new GPS time the number itself is coded. With the same time only the difference
        // is, less 2: from return 1, symbol 1 gives 1 + 1 + 2 = 4.
        if (gps_change)
          r = xy.decode_symbol(c->return_number[last_r]);
        else
          r = (last_r + xy.decode_symbol(c->return_number_gps_same) + 2) % 16;
        break;
    }
    last->return_number = static_cast<uint8_t>(r);

    uint32_t m = kReturnMap6[n][r];
    uint32_t l = return_level8(n, r);
    // Bit 1 marks a first return and bit 0 a last one, so a single return gives 3 and an
    // intermediate one 0.
    uint32_t cpr = (r == 1 ? 2 : 0) + (r >= n ? 1 : 0);
    uint32_t idx = (m << 1) | (gps_change ? 1 : 0);

    // x and y are steps from the last point of this channel, predicted by the median for the
    // return class and GPS state. The sums are unsigned so that they wrap instead of overflowing.
    int32_t diff = c->ic_dx.decompress(c->x_diff[idx].get(), n == 1);
    last->x = static_cast<int32_t>(static_cast<uint32_t>(last->x) + static_cast<uint32_t>(diff));
    c->x_diff[idx].add(diff);
    uint32_t k = c->ic_dx.k();
    diff = c->ic_dy.decompress(c->y_diff[idx].get(), (n == 1) + (k < 20 ? even(k) : 20));
    last->y = static_cast<int32_t>(static_cast<uint32_t>(last->y) + static_cast<uint32_t>(diff));
    c->y_diff[idx].add(diff);

    // Without this layer the height stays that of the channel's last point. The encoder drops the
    // layer only if that holds for every point of the chunk.
    if (s_.changed[kZ]) {
      // Needs both k values of this point, so it has to follow the x and y steps.
      k = (c->ic_dx.k() + c->ic_dy.k()) / 2;
      last->z = c->ic_z.decompress(c->last_z[l], (n == 1) + (k < 18 ? even(k) : 18));
      c->last_z[l] = last->z;
    }
    if (s_.changed[kClass]) {
      // The low five bits of the previous class, doubled, plus 1 for a single return. Class 2 on a
      // single return gives 5, and class 34 shares that context because 34 & 31 is 2.
      uint32_t ccc = ((last->classification & 0x1F) << 1) + (cpr == 3 ? 1 : 0);
      last->classification = static_cast<uint8_t>(s_.dec[kClass].decode_symbol(c->classification[ccc]));
    }
    if (s_.changed[kFlags]) {
      uint32_t flags = s_.dec[kFlags].decode_symbol(c->flags[last->flags()]);
      last->edge = (flags >> 5) & 1;
      last->scan_direction = (flags >> 4) & 1;
      last->class_flags = flags & 0x0F;
    }
    if (s_.changed[kIntensity]) {
      // Eight memories, from the four first and last return states times the GPS state, while the
      // coder's context uses the return state alone.
      uint32_t i = (cpr << 1) | (gps_change ? 1 : 0);
      last->intensity = static_cast<uint16_t>(c->ic_intensity.decompress(c->last_intensity[i], cpr));
      c->last_intensity[i] = last->intensity;
    }
    if (s_.changed[kScanAngle] && scan_angle_change) {
      // The angle is held unsigned but predicted as a signed value, so that small angles on either
      // side of zero stay close together.
      last->scan_angle = static_cast<uint16_t>(
          c->ic_scan_angle.decompress(static_cast<int16_t>(last->scan_angle), gps_change ? 1 : 0));
    }
    if (s_.changed[kUserData]) {
      // Dividing by 4 folds the 256 previous values into the 64 models of the table.
      last->user_data =
          static_cast<uint8_t>(s_.dec[kUserData].decode_symbol(c->user_data[last->user_data / 4]));
    }
    if (s_.changed[kSource] && source_change) {
      last->source_id = static_cast<uint16_t>(c->ic_source.decompress(last->source_id));
    }
    if (s_.changed[kGps] && gps_change) {
      // Decoding carries on after a failure with whatever value() returns; the caller learns of it
      // through damaged().
      if (!c->gps_time.decode()) damaged_ = true;
      last->gps = c->gps_time.value();
    }
    last->store(item);
    // Kept for the model choice of the next point in this channel.
    last->gps_changed = gps_change;
  }

 private:
  // A context is allocated once per channel and started again when first used in a chunk. It holds
  // pointers to the decoders in s_, so this object must not move.
  void start_context(uint32_t channel, const Point14& item) {
    if (!ctx_[channel])
      ctx_[channel] = std::make_unique<Context14<true>>(&s_.dec[kXY], &s_.dec[kZ], &s_.dec[kIntensity],
                                                        &s_.dec[kScanAngle], &s_.dec[kSource], &s_.dec[kGps]);
    ctx_[channel]->start(item);
    started_[channel] = true;
  }
  LayerStreams<true> s_;
  std::array<std::unique_ptr<Context14<true>>, 4> ctx_;  // kept from chunk to chunk
  std::array<bool, 4> started_{};                        // used in this chunk
  uint32_t current_ = 0;
  bool damaged_ = false;
};

// Mirror of Point14Decoder. Several layers are encoded for every point even while nothing changes,
// because it is only known at the end of the chunk whether they are needed; finish() then drops
// the unchanged ones.
class Point14Encoder final : public LayeredItemEncoder {
 public:
  Point14Encoder() {
    for (size_t i = 0; i < kLayers14; ++i) enc_[i] = std::make_unique<ArithEncoder>(&bytes_[i]);
  }
  size_t layer_count() const override { return kLayers14; }
  // Clearing matters beyond reuse: finish() has moved the written buffers away, and clear() brings
  // a moved-from vector back to a known state before the encoder restarts on it.
  void init(const uint8_t* item, uint32_t& context) override {
    for (size_t i = 0; i < kLayers14; ++i) {
      bytes_[i].clear();
      enc_[i]->start(&bytes_[i]);
    }
    changed_.fill(false);
    started_.fill(false);
    Point14 p;
    p.load(item);
    current_ = p.channel;
    context = current_;
    start_context(current_, p);
  }
  void encode(const uint8_t* item, uint32_t& context) override {
    Point14 p;
    p.load(item);
    Context14<false>* c = ctx_[current_].get();
    Point14* last = &c->last;
    uint32_t lpr = (last->return_number == 1 ? 1 : 0) + (last->return_number >= last->returns ? 2 : 0) +
                   (last->gps_changed ? 4 : 0);
    // The change bits are coded with the statistics of the channel being left, since the reader
    // does not know the new channel until it has read them.
    Context14<false>* old = c;
    bool channel_change = p.channel != current_;
    if (channel_change) {
      if (!started_[p.channel]) start_context(p.channel, *last);
      c = ctx_[p.channel].get();
      last = &c->last;
    }
    // Compared with the last point of the new channel, which is the one the reader rebuilds from,
    // so this has to follow the switch.
    bool source_change = p.source_id != last->source_id;
    bool gps_change = p.gps != last->gps;
    bool scan_angle_change = p.scan_angle != last->scan_angle;
    uint32_t n = p.returns, r = p.return_number;
    uint32_t last_n = last->returns, last_r = last->return_number;
    uint32_t changed = (channel_change << 6) | (source_change << 5) | (gps_change << 4) |
                       (scan_angle_change << 3) | ((n != last_n) << 2);
    // Steps of one in either direction, modulo 16, go into the change bits; a larger step sets
    // both bits and is coded on its own below.
    if (r != last_r) {
      if (r == (last_r + 1) % 16)
        changed |= 1;
      else if (r == (last_r + 15) % 16)
        changed |= 2;
      else
        changed |= 3;
    }
    ArithEncoder& xy = *enc_[kXY];
    xy.encode_symbol(old->changed_values[lpr], changed);
    if (channel_change) {
      // Inverse of the decoder's sum: from channel 3 to 0 it is (0 - 3 + 4 - 1) % 4 = 0. The
      // result is 0 to 2, since this runs only when the channels differ.
      xy.encode_symbol(old->scanner_channel, (p.channel - current_ + 4 - 1) % 4);
      current_ = p.channel;
      context = current_;
    }
    if (changed & (1 << 2)) xy.encode_symbol(c->number_of_returns[last_n], n);
    // Steps 0, 1 and 15 are excluded here, so the second form yields 0 to 12 and fits the
    // 13-symbol model: from return 1 to 4, 3 - 2 = 1.
    if ((changed & 3) == 3) {
      if (gps_change)
        xy.encode_symbol(c->return_number[last_r], r);
      else
        xy.encode_symbol(c->return_number_gps_same, (r - last_r + 16) % 16 - 2);
    }
    uint32_t m = kReturnMap6[n][r];
    uint32_t l = return_level8(n, r);
    uint32_t cpr = (r == 1 ? 2 : 0) + (r >= n ? 1 : 0);
    uint32_t idx = (m << 1) | (gps_change ? 1 : 0);

    int32_t diff = static_cast<int32_t>(static_cast<uint32_t>(p.x) - static_cast<uint32_t>(last->x));
    c->ic_dx.compress(c->x_diff[idx].get(), diff, n == 1);
    c->x_diff[idx].add(diff);
    uint32_t k = c->ic_dx.k();
    diff = static_cast<int32_t>(static_cast<uint32_t>(p.y) - static_cast<uint32_t>(last->y));
    c->ic_dy.compress(c->y_diff[idx].get(), diff, (n == 1) + (k < 20 ? even(k) : 20));
    c->y_diff[idx].add(diff);

    k = (c->ic_dx.k() + c->ic_dy.k()) / 2;
    c->ic_z.compress(c->last_z[l], p.z, (n == 1) + (k < 18 ? even(k) : 18));
    c->last_z[l] = p.z;
    // Tested against the channel's last point and not against last_z[l], because without the layer
    // a reader keeps the former.
    changed_[kZ] |= p.z != last->z;

    uint32_t ccc = ((last->classification & 0x1F) << 1) + (cpr == 3 ? 1 : 0);
    // Encoded even when the class is the same, because a later point may change it and the reader
    // would then need a symbol for every point.
    enc_[kClass]->encode_symbol(c->classification[ccc], p.classification);
    changed_[kClass] |= p.classification != last->classification;

    enc_[kFlags]->encode_symbol(c->flags[last->flags()], p.flags());
    changed_[kFlags] |= p.flags() != last->flags();

    uint32_t ii = (cpr << 1) | (gps_change ? 1 : 0);
    c->ic_intensity.compress(c->last_intensity[ii], p.intensity, cpr);
    c->last_intensity[ii] = p.intensity;
    // As with the height, the previous point's value counts here, not the remembered one that
    // serves as prediction.
    changed_[kIntensity] |= p.intensity != last->intensity;

    // Scan angle, source id and GPS time add to their layers only when the change bit is set; the
    // reader tests the same bit before reading.
    if (scan_angle_change) {
      changed_[kScanAngle] = true;
      c->ic_scan_angle.compress(static_cast<int16_t>(last->scan_angle), static_cast<int16_t>(p.scan_angle),
                                gps_change ? 1 : 0);
    }
    enc_[kUserData]->encode_symbol(c->user_data[last->user_data / 4], p.user_data);
    changed_[kUserData] |= p.user_data != last->user_data;
    if (source_change) {
      changed_[kSource] = true;
      c->ic_source.compress(last->source_id, p.source_id);
    }
    if (gps_change) {
      changed_[kGps] = true;
      c->gps_time.encode(p.gps);
    }
    *last = p;
    // Set after the copy, since load() has cleared the flag in p.
    last->gps_changed = gps_change;
  }
  // Appends nine entries in layer order, with an empty one for each dropped layer so that
  // positions still match. done() has to run before the buffer is moved out. The coordinate layer
  // is written regardless, because the decoder always starts it. init() is needed before encoding
  // again.
  void finish(std::vector<std::vector<uint8_t>>& layers) override {
    for (size_t i = 0; i < kLayers14; ++i) {
      if (i == kXY || changed_[i]) {
        enc_[i]->done();
        layers.push_back(std::move(bytes_[i]));
      } else {
        layers.emplace_back();
      }
    }
  }

 private:
  void start_context(uint32_t channel, const Point14& item) {
    if (!ctx_[channel])
      ctx_[channel] =
          std::make_unique<Context14<false>>(enc_[kXY].get(), enc_[kZ].get(), enc_[kIntensity].get(),
                                             enc_[kScanAngle].get(), enc_[kSource].get(), enc_[kGps].get());
    ctx_[channel]->start(item);
    started_[channel] = true;
  }
  // Each encoder holds a pointer to its own element, so these buffers must keep their addresses.
  std::array<std::vector<uint8_t>, kLayers14> bytes_;
  std::array<std::unique_ptr<ArithEncoder>, kLayers14> enc_;
  std::array<bool, kLayers14> changed_{};
  std::array<std::unique_ptr<Context14<false>>, 4> ctx_;
  std::array<bool, 4> started_{};
  uint32_t current_ = 0;
};

// The attributes that follow the point take their context from it: the point codec names
// a channel only for the point where the channel switches, and context 0 for every other
// point. The first use of a context starts its statistics afresh and its last item from
// the item coded before; a switch to a context used before codes that one item against the
// last item of the context left (and leaves the result there). Every LAZ writer and
// reader follows this, so colour and extra bytes depend on it.
template <class Ctx, class Start>
auto* switch_context(std::array<std::unique_ptr<Ctx>, 4>& ctx, const std::array<bool, 4>& started,
                     uint32_t& current, uint32_t context, Start start) {
  // Taken before the switch on purpose. If points arrive with contexts 0, 2, 0 and both were used
  // before, the second is coded with the models of 2 against the last item of 0, and the third
  // with the models of 0 against that updated item.
  auto* last = ctx[current]->last;
  if (context != current) {
    current = context;
    // A context new to the chunk copies the item of the one being left, and last is then
    // redirected to that copy, so the old item stays unchanged.
    if (!started[current]) {
      start(current, last);
      last = ctx[current]->last;
    }
  }
  return last;
}

// RGB14 (nir == false) and RGBNIR14 (nir == true): colour layer, then near-infrared layer.
template <bool D>
struct ColourContext {
  ColourContext(Coder<D>* rgb, Coder<D>* nir_coder) : rgb(rgb), nir(nir_coder) {}
  // Four values are copied even without near-infrared, so the source must hold four; init() pads
  // the fourth with zero.
  void start(const uint16_t* from) {
    rgb.reset();
    nir_used.reset();
    for (SymbolModel& m : nir_diff) m.reset();
    std::memcpy(last, from, 8);
  }
  std::conditional_t<D, RgbDecoder, RgbEncoder> rgb;
  // Four symbols for two bits: whether the low and the high byte of the near-infrared value
  // changed.
  SymbolModel nir_used{4, D};
  SymbolModel nir_diff[2] = {SymbolModel(256, D), SymbolModel(256, D)};
  Coder<D>* nir;
  uint16_t last[4] = {};
};

// Decodes colour as the difference from the item that switch_context() selects, then near-infrared
// from a second layer if the item has it. An empty layer repeats the previous values.
class ColourDecoder final : public LayeredItemDecoder {
 public:
  explicit ColourDecoder(bool nir) : nir_(nir) {}
  size_t layer_count() const override { return nir_ ? 2 : 1; }
  void init(std::span<const std::span<const uint8_t>> layers, const uint8_t* item,
            uint32_t& context) override {
    for (size_t i = 0; i < layer_count(); ++i) {
      input_[i].emplace(layers[i].data(), layers[i].size());
      changed_[i] = !layers[i].empty();
      if (changed_[i]) dec_[i].init(&*input_[i]);
    }
    started_.fill(false);
    // The context is read here, not set: the point codec must already have stored the first
    // point's channel in it.
    current_ = context;
    uint16_t first[4] = {};
    std::memcpy(first, item, nir_ ? 8 : 6);
    start_context(current_, first);
  }
  bool damaged() const override {
    for (size_t i = 0; i < layer_count(); ++i)
      if (input_[i] && input_[i]->overrun > kOverrunSlack) return true;
    return false;
  }
  bool decode_run(uint8_t* item, size_t stride, uint64_t count, uint8_t* contexts) override {
    return decode_items(*this, item, stride, count, contexts);
  }
  // For each point this has to run after the point's own decode, which delivers the context.
  void decode(uint8_t* item, uint32_t& context) override {
    uint16_t* last = switch_context(ctx_, started_, current_, context,
                                    [this](uint32_t ch, const uint16_t* from) { start_context(ch, from); });
    ColourContext<true>& c = *ctx_[current_];
    if (changed_[0])
      c.rgb.decode(item, last);
    else
      std::memcpy(item, last, 6);
    if (!nir_) return;
    if (changed_[1]) {
      ArithDecoder& d = dec_[1];
      uint32_t sym = d.decode_symbol(c.nir_used);
      uint16_t v;
      // Low and high byte are coded apart and no carry passes between them: from 0x12FF a low
      // symbol of 1 gives 0x1200. A byte whose bit is clear is taken over from the last value.
      if (sym & 1)
        v = fold8(static_cast<int32_t>(d.decode_symbol(c.nir_diff[0]) + (last[3] & 255)));
      else
        v = last[3] & 0xFF;
      if (sym & 2)
        v |= static_cast<uint16_t>(
            fold8(static_cast<int32_t>(d.decode_symbol(c.nir_diff[1]) + (last[3] >> 8))) << 8);
      else
        v |= last[3] & 0xFF00;
      last[3] = v;
    }
    // Outside the test, so that the item also gets its value when the layer is empty.
    put_u16(item + 6, last[3]);
  }

 private:
  void start_context(uint32_t channel, const uint16_t* from) {
    if (!ctx_[channel]) ctx_[channel] = std::make_unique<ColourContext<true>>(&dec_[0], &dec_[1]);
    ctx_[channel]->start(from);
    started_[channel] = true;
  }
  bool nir_;
  std::array<std::optional<ByteInput>, 2> input_;
  std::array<ArithDecoder, 2> dec_;
  std::array<bool, 2> changed_{};
  std::array<std::unique_ptr<ColourContext<true>>, 4> ctx_;
  std::array<bool, 4> started_{};
  uint32_t current_ = 0;
};

// Counterpart of ColourDecoder. It encodes into both streams as it goes and notes whether a value
// changed, which decides in finish() whether a layer is kept.
class ColourEncoder final : public LayeredItemEncoder {
 public:
  // Both encoders exist even without near-infrared, because every context is given both pointers;
  // the second layer is then simply not written.
  explicit ColourEncoder(bool nir) : nir_(nir) {
    for (size_t i = 0; i < 2; ++i) enc_[i] = std::make_unique<ArithEncoder>(&bytes_[i]);
  }
  size_t layer_count() const override { return nir_ ? 2 : 1; }
  void init(const uint8_t* item, uint32_t& context) override {
    for (size_t i = 0; i < 2; ++i) {
      bytes_[i].clear();
      enc_[i]->start(&bytes_[i]);
    }
    changed_.fill(false);
    started_.fill(false);
    current_ = context;
    uint16_t first[4] = {};
    std::memcpy(first, item, nir_ ? 8 : 6);
    start_context(current_, first);
  }
  void encode(const uint8_t* item, uint32_t& context) override {
    uint16_t* last = switch_context(ctx_, started_, current_, context,
                                    [this](uint32_t ch, const uint16_t* from) { start_context(ch, from); });
    ColourContext<false>& c = *ctx_[current_];
    if (std::memcmp(last, item, 6) != 0) changed_[0] = true;
    c.rgb.encode(item, last);
    if (!nir_) return;
    uint16_t v = read_u16(item + 6);
    // Bit 0 stands for the low byte and bit 1 for the high byte: from 0x12FF to 0x1300 both are
    // set, giving 3.
    uint32_t sym = ((last[3] & 0x00FF) != (v & 0x00FF)) | (((last[3] & 0xFF00) != (v & 0xFF00)) << 1);
    ArithEncoder& e = *enc_[1];
    e.encode_symbol(c.nir_used, sym);
    if (sym & 1) e.encode_symbol(c.nir_diff[0], fold8((v & 255) - (last[3] & 255)));
    if (sym & 2) e.encode_symbol(c.nir_diff[1], fold8((v >> 8) - (last[3] >> 8)));
    if (sym) changed_[1] = true;
    last[3] = v;
  }
  // Unlike the point codec, this one may drop its first layer too, since its decoder checks each
  // layer before reading.
  void finish(std::vector<std::vector<uint8_t>>& layers) override {
    for (size_t i = 0; i < layer_count(); ++i) {
      if (changed_[i]) {
        enc_[i]->done();
        layers.push_back(std::move(bytes_[i]));
      } else {
        layers.emplace_back();
      }
    }
  }

 private:
  void start_context(uint32_t channel, const uint16_t* from) {
    if (!ctx_[channel]) ctx_[channel] = std::make_unique<ColourContext<false>>(enc_[0].get(), enc_[1].get());
    ctx_[channel]->start(from);
    started_[channel] = true;
  }
  bool nir_;
  std::array<std::vector<uint8_t>, 2> bytes_;
  std::array<std::unique_ptr<ArithEncoder>, 2> enc_;
  std::array<bool, 2> changed_{};
  std::array<std::unique_ptr<ColourContext<false>>, 4> ctx_;
  std::array<bool, 4> started_{};
  uint32_t current_ = 0;
};

// Extra bytes: one layer per byte.
template <bool D>
struct BytesContext {
  // last points into storage so that switch_context() can treat this context like the colour one.
  // A copy would still point at the original's buffer, so contexts are held by pointer and not
  // copied.
  explicit BytesContext(size_t n) : storage(n), last(storage.data()) {
    models.reserve(n);
    for (size_t i = 0; i < n; ++i) models.emplace_back(256, D);
  }
  void start(const uint8_t* from) {
    for (SymbolModel& m : models) m.reset();
    std::memcpy(last, from, storage.size());
  }
  std::vector<uint8_t> storage;
  uint8_t* last;
  std::vector<SymbolModel> models;
};

// Each byte position has its own stream, so a position that stays constant through a chunk costs
// no coded data and no decoding work.
class Byte14Decoder final : public LayeredItemDecoder {
 public:
  explicit Byte14Decoder(size_t n) : n_(n), input_(n), dec_(n), changed_(n) {}
  size_t layer_count() const override { return n_; }
  void init(std::span<const std::span<const uint8_t>> layers, const uint8_t* item,
            uint32_t& context) override {
    for (size_t i = 0; i < n_; ++i) {
      // Held by pointer, so the address handed to the decoder stays valid for the chunk.
      input_[i] = std::make_unique<ByteInput>(layers[i].data(), layers[i].size());
      changed_[i] = !layers[i].empty();
      if (changed_[i]) dec_[i].init(input_[i].get());
    }
    std::fill(started_.begin(), started_.end(), false);
    current_ = context;
    start_context(current_, item);
  }
  bool damaged() const override {
    for (const auto& in : input_)
      if (in && in->overrun > kOverrunSlack) return true;
    return false;
  }
  bool decode_run(uint8_t* item, size_t stride, uint64_t count, uint8_t* contexts) override {
    return decode_items(*this, item, stride, count, contexts);
  }
  void decode(uint8_t* item, uint32_t& context) override {
    uint8_t* last = switch_context(ctx_, started_, current_, context,
                                   [this](uint32_t ch, const uint8_t* from) { start_context(ch, from); });
    BytesContext<true>& c = *ctx_[current_];
    for (size_t i = 0; i < n_; ++i) {
      // An empty layer leaves the byte at the value of the last item. Otherwise the difference is
      // added modulo 256: 250 with a symbol of 10 gives 4.
      if (changed_[i]) last[i] = fold8(static_cast<int32_t>(last[i] + dec_[i].decode_symbol(c.models[i])));
      item[i] = last[i];
    }
  }

 private:
  void start_context(uint32_t channel, const uint8_t* item) {
    if (!ctx_[channel]) ctx_[channel] = std::make_unique<BytesContext<true>>(n_);
    ctx_[channel]->start(item);
    started_[channel] = true;
  }
  size_t n_;
  std::vector<std::unique_ptr<ByteInput>> input_;
  std::vector<ArithDecoder> dec_;
  std::vector<uint8_t> changed_;  // not vector<bool>: its packed bits cost a shift and mask every byte
  std::array<std::unique_ptr<BytesContext<true>>, 4> ctx_;
  std::array<bool, 4> started_{};
  uint32_t current_ = 0;
};

// Writes what Byte14Decoder reads, with one encoder, one buffer and one change mark for each byte
// position.
class Byte14Encoder final : public LayeredItemEncoder {
 public:
  // The buffers are created at full count first and that vector is not resized later, so the
  // addresses given to the encoders stay valid.
  explicit Byte14Encoder(size_t n) : n_(n), bytes_(n), changed_(n) {
    for (size_t i = 0; i < n; ++i) enc_.push_back(std::make_unique<ArithEncoder>(&bytes_[i]));
  }
  size_t layer_count() const override { return n_; }
  void init(const uint8_t* item, uint32_t& context) override {
    for (size_t i = 0; i < n_; ++i) {
      bytes_[i].clear();
      enc_[i]->start(&bytes_[i]);
    }
    std::fill(changed_.begin(), changed_.end(), false);
    std::fill(started_.begin(), started_.end(), false);
    current_ = context;
    start_context(current_, item);
  }
  void encode(const uint8_t* item, uint32_t& context) override {
    uint8_t* last = switch_context(ctx_, started_, current_, context,
                                   [this](uint32_t ch, const uint8_t* from) { start_context(ch, from); });
    BytesContext<false>& c = *ctx_[current_];
    for (size_t i = 0; i < n_; ++i) {
      // Only marks the layer as needed; the symbol below is written either way, because a kept
      // layer must hold one for each point after the first.
      if (item[i] != last[i]) changed_[i] = true;
      enc_[i]->encode_symbol(c.models[i], fold8(static_cast<int32_t>(item[i]) - last[i]));
      last[i] = item[i];
    }
  }
  // Hands over one entry per byte position in order, leaving it empty where the byte did not
  // change during the chunk.
  void finish(std::vector<std::vector<uint8_t>>& layers) override {
    for (size_t i = 0; i < n_; ++i) {
      if (changed_[i]) {
        enc_[i]->done();
        layers.push_back(std::move(bytes_[i]));
      } else {
        layers.emplace_back();
      }
    }
  }

 private:
  void start_context(uint32_t channel, const uint8_t* item) {
    if (!ctx_[channel]) ctx_[channel] = std::make_unique<BytesContext<false>>(n_);
    ctx_[channel]->start(item);
    started_[channel] = true;
  }
  size_t n_;
  std::vector<std::vector<uint8_t>> bytes_;
  std::vector<std::unique_ptr<ArithEncoder>> enc_;
  std::vector<uint8_t> changed_;  // not vector<bool>: its packed bits cost a shift and mask every byte
  std::array<std::unique_ptr<BytesContext<false>>, 4> ctx_;
  std::array<bool, 4> started_{};
  uint32_t current_ = 0;
};

// The coder of one item of the layered formats, or none for an item it does not know.
template <class Base, class PointCoder, class ColourCoder, class ByteCoder>
std::unique_ptr<Base> make_layered(const LazItem& item) {
  // The check keeps the fixed offsets of the codecs within the item and ensures that a byte codec
  // gets a size of at least 1.
  if (!has_layered_codec(item)) return nullptr;
  switch (item.type) {
    case kItemPoint14:
      return std::make_unique<PointCoder>();
    case kItemRgb14:
      return std::make_unique<ColourCoder>(false);
    case kItemRgbNir14:
      return std::make_unique<ColourCoder>(true);
    // Only kItemByte14 is left at this point, as other types have been turned away above.
    default:
      return std::make_unique<ByteCoder>(item.size);
  }
}

}  // namespace

// Versions 3 and 4 share one layout.
bool has_layered_codec(const LazItem& item) {
  // Sizes are matched exactly except for extra bytes, which take one layer per byte and so work
  // with any size from 1.
  if (item.version != 3 && item.version != 4) return false;
  switch (item.type) {
    case kItemPoint14:
      return item.size == 30;
    case kItemRgb14:
      return item.size == 6;
    case kItemRgbNir14:
      return item.size == 8;
    case kItemByte14:
      return item.size >= 1;
    default:
      return false;
  }
}

// Gives null for an item that has_layered_codec() rejects. The decoder needs init() with the
// chunk's layers before it can decode.
std::unique_ptr<LayeredItemDecoder> make_layered_decoder(const LazItem& item) {
  return make_layered<LayeredItemDecoder, Point14Decoder, ColourDecoder, Byte14Decoder>(item);
}

// Goes through the same template as the decoder, so both directions support the same items.
std::unique_ptr<LayeredItemEncoder> make_layered_encoder(const LazItem& item) {
  return make_layered<LayeredItemEncoder, Point14Encoder, ColourEncoder, Byte14Encoder>(item);
}

}  // namespace las::laz
