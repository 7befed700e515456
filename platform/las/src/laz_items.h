#pragma once
// Codecs of the items a LAZ point is made of. Point-wise items (point formats 0..5) share
// one arithmetic stream per chunk; layered items (formats 6..10) keep one stream per
// attribute layer and a context per scanner channel.
//
// A coder is made once and used for chunk after chunk: init() starts a chunk, with every
// model as a new coder has it, so a chunk decodes the same whether its coder is new or not.

#include <cstdint>
#include <cstring>
#include <memory>
#include <span>
#include <vector>

#include "las/format.h"
#include "las/laz_codec.h"
#include "laz_arith.h"

namespace las::laz {

enum ItemType : uint16_t {
  kItemByte = 0,
  kItemPoint10 = 6,
  kItemGpsTime11 = 7,
  kItemRgb12 = 8,
  kItemWavePacket13 = 9,
  kItemPoint14 = 10,
  kItemRgb14 = 11,
  kItemRgbNir14 = 12,
  kItemWavePacket14 = 13,
  kItemByte14 = 14,
};

class PointwiseItemDecoder {
 public:
  virtual ~PointwiseItemDecoder() = default;
  virtual void init(const uint8_t* item) = 0;
  virtual void decode(uint8_t* item) = 0;
  bool damaged = false;
};

class PointwiseItemEncoder {
 public:
  virtual ~PointwiseItemEncoder() = default;
  virtual void init(const uint8_t* item) = 0;
  virtual void encode(const uint8_t* item) = 0;
};

// Whether the item type, version and size have a codec here; the factories give null
// where they do not.
bool has_pointwise_codec(const LazItem& item);
bool has_layered_codec(const LazItem& item);

std::unique_ptr<PointwiseItemDecoder> make_pointwise_decoder(const LazItem& item, ArithDecoder* dec);
std::unique_ptr<PointwiseItemEncoder> make_pointwise_encoder(const LazItem& item, ArithEncoder* enc);

class LayeredItemDecoder {
 public:
  virtual ~LayeredItemDecoder() = default;
  virtual size_t layer_count() const = 0;
  // `layers` holds layer_count() spans that stay valid until the chunk is decoded.
  virtual void init(std::span<const std::span<const uint8_t>> layers, const uint8_t* item,
                    uint32_t& context) = 0;
  virtual void decode(uint8_t* item, uint32_t& context) = 0;
  // Decodes this item of `count` records, `stride` bytes apart from `item` on, in one
  // loop: `contexts` holds each record's context as the items before left it, and this
  // item's change to it. Items depend on the ones before them in a record only through
  // the context, so item after item over a chunk decodes what record after record does.
  // False when the data proved damaged (the rest is then left undone).
  virtual bool decode_run(uint8_t* item, size_t stride, uint64_t count, uint8_t* contexts) = 0;
  virtual bool damaged() const = 0;
};

// Points between two checks for damage in a run: no use decoding the rest of a bad chunk.
inline constexpr uint64_t kDamageCheckPoints = 4096;

// decode_run() for a final decoder class: its decode() called directly, so inlined.
template <class Decoder>
bool decode_items(Decoder& d, uint8_t* item, size_t stride, uint64_t count, uint8_t* contexts) {
  for (uint64_t p = 0; p < count; ++p, item += stride) {
    uint32_t context = contexts[p];
    d.Decoder::decode(item, context);
    contexts[p] = static_cast<uint8_t>(context);
    if (p % kDamageCheckPoints == kDamageCheckPoints - 1 && d.damaged()) return false;
  }
  return true;
}

class LayeredItemEncoder {
 public:
  virtual ~LayeredItemEncoder() = default;
  virtual size_t layer_count() const = 0;
  virtual void init(const uint8_t* item, uint32_t& context) = 0;
  virtual void encode(const uint8_t* item, uint32_t& context) = 0;
  // Ends the chunk: one byte vector per layer, empty for a layer that never changed.
  virtual void finish(std::vector<std::vector<uint8_t>>& layers) = 0;
};

std::unique_ptr<LayeredItemDecoder> make_layered_decoder(const LazItem& item);
std::unique_ptr<LayeredItemEncoder> make_layered_encoder(const LazItem& item);

}  // namespace las::laz
