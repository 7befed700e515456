#include "laz_chunk.h"

#include <algorithm>
#include <span>

#include "laz_items.h"
#include "laz_messages.h"

namespace las::laz {
namespace {

constexpr uint64_t kOverrunSlack = 4;
// A layer can never need more than this many bytes per record; larger sizes are damage.
constexpr uint64_t kMaxLayerBytesPerRecord = 64;

bool is_waveform(uint16_t type) {
  return type == kItemWavePacket13 || type == kItemWavePacket14;
}

bool same_items(const LazParams& a, const std::vector<LazItem>& items) {
  return a.items.size() == items.size() &&
         std::equal(items.begin(), items.end(), a.items.begin(), [](const LazItem& x, const LazItem& y) {
           return x.type == y.type && x.size == y.size && x.version == y.version;
         });
}

// The coders of one list of items and where each item lies in a record.
template <class Coder>
struct CoderList {
  std::vector<LazItem> items;
  std::vector<std::unique_ptr<Coder>> coders;
  std::vector<uint32_t> offsets;
  template <class Make>
  CoderList(const LazParams& params, Make make) : items(params.items) {
    uint32_t offset = 0;
    for (const LazItem& item : params.items) {
      coders.push_back(make(item));
      offsets.push_back(offset);
      offset += item.size;
    }
  }
};

struct PointwiseDecoders {
  ArithDecoder dec;
  CoderList<PointwiseItemDecoder> list;
  explicit PointwiseDecoders(const LazParams& p)
      : list(p, [this](const LazItem& item) { return make_pointwise_decoder(item, &dec); }) {}
};
struct PointwiseEncoders {
  ArithEncoder enc;
  CoderList<PointwiseItemEncoder> list;
  explicit PointwiseEncoders(const LazParams& p)
      : list(p, [this](const LazItem& item) { return make_pointwise_encoder(item, &enc); }) {}
};
struct LayeredDecoders {
  CoderList<LayeredItemDecoder> list;
  size_t layer_total = 0;
  std::vector<uint8_t> contexts;  // of the records of a chunk, kept for the next
  explicit LayeredDecoders(const LazParams& p) : list(p, make_layered_decoder) {
    for (const auto& c : list.coders) layer_total += c->layer_count();
  }
};
struct LayeredEncoders {
  CoderList<LayeredItemEncoder> list;
  explicit LayeredEncoders(const LazParams& p) : list(p, make_layered_encoder) {}
};

// Coders of the last few item lists, kept by each thread: making one builds hundreds of
// models, which costs more than decoding a small chunk, while init() starts them afresh
// for each chunk at the cost of the models the last chunk used. A chunk is coded within
// one call, so readers and writers on one thread can share them.
constexpr size_t kKeptCoderLists = 8;

template <class Coders>
Coders& kept_coders(const LazParams& params) {
  thread_local std::vector<std::unique_ptr<Coders>> kept;
  for (size_t i = 0; i < kept.size(); ++i) {
    if (same_items(params, kept[i]->list.items)) {
      std::rotate(kept.begin(), kept.begin() + static_cast<ptrdiff_t>(i),
                  kept.begin() + static_cast<ptrdiff_t>(i) + 1);
      return *kept.front();
    }
  }
  if (kept.size() == kKeptCoderLists) kept.pop_back();
  kept.insert(kept.begin(), std::make_unique<Coders>(params));
  return *kept.front();
}

uint32_t read_u32(ByteInput& in) {
  uint32_t b0 = in.get(), b1 = in.get(), b2 = in.get(), b3 = in.get();
  return b0 | (b1 << 8) | (b2 << 16) | (b3 << 24);
}

}  // namespace

bool check_items(const LazParams& params, uint16_t record_length, std::string& error) {
  if (params.compressor != kCompressorPointwiseChunked && params.compressor != kCompressorLayeredChunked) {
    error = msg_compressor(params.compressor);
    return false;
  }
  if (params.coder != 0 || params.items.empty()) {
    error = kMsgBadVlr;
    return false;
  }
  uint32_t total = 0;
  for (const LazItem& item : params.items) {
    if (is_waveform(item.type)) {
      error = kMsgWaveform;
      return false;
    }
    if (!(is_layered(params) ? has_layered_codec(item) : has_pointwise_codec(item))) {
      error = msg_item(item.type, item.version);
      return false;
    }
    total += item.size;
  }
  if (total != record_length) {
    error = kMsgItemsLength;
    return false;
  }
  return true;
}

bool decode_pointwise_chunk(ByteInput& in, const LazParams& params, uint16_t record_length, uint64_t count,
                            uint8_t* out, std::string& error) {
  if (count == 0) return true;
  PointwiseDecoders& kept = kept_coders<PointwiseDecoders>(params);
  ArithDecoder& dec = kept.dec;
  const auto& items = kept.list.coders;
  const auto& offsets = kept.list.offsets;
  if (!in.get_bytes(out, record_length)) {
    error = kMsgTruncated;
    return false;
  }
  for (size_t i = 0; i < items.size(); ++i) {
    items[i]->damaged = false;
    items[i]->init(out + offsets[i]);
  }
  dec.init(&in);
  uint8_t* rec = out + record_length;
  for (uint64_t p = 1; p < count; ++p, rec += record_length) {
    for (size_t i = 0; i < items.size(); ++i) items[i]->decode(rec + offsets[i]);
    if (in.overrun > kOverrunSlack) break;
  }
  if (in.overrun > kOverrunSlack) {
    error = kMsgTruncated;
    return false;
  }
  for (const auto& item : items) {
    if (item->damaged) {
      error = kMsgBadChunk;
      return false;
    }
  }
  return true;
}

bool decode_layered_chunk(ByteInput& in, const LazParams& params, uint16_t record_length, uint64_t max_count,
                          const std::function<uint8_t*(uint64_t count)>& place, uint64_t& count,
                          std::string& error) {
  LayeredDecoders& kept = kept_coders<LayeredDecoders>(params);
  const auto& items = kept.list.coders;
  const auto& offsets = kept.list.offsets;
  const size_t layer_total = kept.layer_total;
  std::vector<uint8_t> first(record_length);
  if (!in.get_bytes(first.data(), record_length)) {
    error = kMsgTruncated;
    return false;
  }
  count = read_u32(in);
  if (count == 0 || count > max_count) {
    error = kMsgBadChunk;
    return false;
  }
  std::vector<uint64_t> sizes(layer_total);
  uint64_t bytes_total = 0;
  for (auto& s : sizes) {
    s = read_u32(in);
    bytes_total += s;
  }
  if (in.overrun) {
    error = kMsgTruncated;
    return false;
  }
  if (bytes_total > count * kMaxLayerBytesPerRecord * layer_total + 4096) {
    error = kMsgBadChunk;
    return false;
  }
  // Layers are decoded where they lie when the whole chunk is in memory, else copied.
  std::vector<uint8_t> copy;
  const uint8_t* bytes = in.take(bytes_total);
  if (!bytes) {
    copy.resize(bytes_total);
    if (!in.get_bytes(copy.data(), copy.size())) {
      error = kMsgTruncated;
      return false;
    }
    bytes = copy.data();
  }
  std::vector<std::span<const uint8_t>> layers(layer_total);
  uint64_t pos = 0;
  for (size_t i = 0; i < layer_total; ++i) {
    layers[i] = std::span<const uint8_t>(bytes + pos, sizes[i]);
    pos += sizes[i];
  }

  uint8_t* out = place(count);
  if (!out) {
    error = kMsgBadChunk;
    return false;
  }
  std::memcpy(out, first.data(), record_length);
  uint32_t context = 0;
  size_t layer = 0;
  for (size_t i = 0; i < items.size(); ++i) {
    size_t n = items[i]->layer_count();
    items[i]->init(std::span(layers).subspan(layer, n), out + offsets[i], context);
    layer += n;
  }
  // Item after item over the chunk, each in a loop of its own; the point codec names a
  // channel only where it switches, context 0 elsewhere.
  std::vector<uint8_t>& contexts = kept.contexts;
  contexts.assign(count - 1, 0);
  uint8_t* rec = out + record_length;
  for (size_t i = 0; i < items.size(); ++i)
    if (!items[i]->decode_run(rec + offsets[i], record_length, count - 1, contexts.data())) break;
  for (const auto& item : items) {
    if (item->damaged()) {
      error = kMsgBadChunk;
      return false;
    }
  }
  return true;
}

void encode_chunk(const LazParams& params, uint16_t record_length, const uint8_t* records, uint64_t count,
                  std::vector<uint8_t>& out) {
  out.insert(out.end(), records, records + record_length);
  if (!is_layered(params)) {
    PointwiseEncoders& kept = kept_coders<PointwiseEncoders>(params);
    ArithEncoder& enc = kept.enc;
    enc.start(&out);
    const auto& items = kept.list.coders;
    const auto& offsets = kept.list.offsets;
    for (size_t i = 0; i < items.size(); ++i) items[i]->init(records + offsets[i]);
    const uint8_t* rec = records + record_length;
    for (uint64_t p = 1; p < count; ++p, rec += record_length) {
      for (size_t i = 0; i < items.size(); ++i) items[i]->encode(rec + offsets[i]);
    }
    enc.done();
    return;
  }
  LayeredEncoders& kept = kept_coders<LayeredEncoders>(params);
  const auto& items = kept.list.coders;
  const auto& offsets = kept.list.offsets;
  uint32_t context = 0;
  for (size_t i = 0; i < items.size(); ++i) items[i]->init(records + offsets[i], context);
  const uint8_t* rec = records + record_length;
  for (uint64_t p = 1; p < count; ++p, rec += record_length) {
    context = 0;  // the point codec names a channel only where it switches
    for (size_t i = 0; i < items.size(); ++i) items[i]->encode(rec + offsets[i], context);
  }
  std::vector<std::vector<uint8_t>> layers;
  for (const auto& item : items) item->finish(layers);
  auto put_u32 = [&out](uint64_t v) {
    for (int b = 0; b < 4; ++b) out.push_back(static_cast<uint8_t>(v >> (8 * b)));
  };
  put_u32(count);
  for (const auto& layer : layers) put_u32(layer.size());
  for (const auto& layer : layers) out.insert(out.end(), layer.begin(), layer.end());
}

}  // namespace las::laz
