// The "laszip encoded" VLR payload and the parameters our writer chooses.

#include "las/laz_codec.h"
#include "laz_chunk.h"
#include "laz_items.h"
#include "laz_messages.h"

namespace las {
namespace {

// Bytes before the item list: 2+2+1+1+2+4+4+8+8 = 32, then the 2-byte item count at offset 32.
constexpr size_t kFixedPart = 34;
constexpr size_t kItemPart = 6;
constexpr uint32_t kDefaultChunkSize = 50000;

// Least significant byte first: bytes 50 C3 give 0xC350, which is 50000. The caller must have
// checked that `at + bytes` lies within the span. Each byte is widened before the shift, because
// shifting an int by 32 or more is undefined.
uint64_t get_le(std::span<const uint8_t> p, size_t at, int bytes) {
  uint64_t v = 0;
  for (int i = 0; i < bytes; ++i) v |= static_cast<uint64_t>(p[at + i]) << (8 * i);
  return v;
}
void put_le(std::vector<uint8_t>& out, uint64_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// Record length of each point format without extra bytes, and what it is made of.
struct FormatShape {
  uint16_t length;
  // `gps` matters just for formats 0 to 3 below; from format 6 on, the time is already inside the
  // 30-byte point item.
  bool gps, rgb, nir, wave;
};
// Indexed by point format. Format 3 is 20 + 8 + 6 = 34 bytes, format 8 is 30 + 8 = 38.
constexpr FormatShape kFormats[11] = {
    {20, false, false, false, false}, {28, true, false, false, false}, {26, false, true, false, false},
    {34, true, true, false, false},   {57, true, false, false, true},  {63, true, true, false, true},
    {30, true, false, false, false},  {36, true, true, false, false},  {38, true, true, true, false},
    {59, true, false, false, true},   {67, true, true, true, true}};

}  // namespace

// `out` is assigned at the very end, so a failure leaves it untouched. Bytes after the last item
// are ignored, and item types and sizes are taken as read.
bool parse_laz_params(std::span<const uint8_t> payload, LazParams& out, std::string& error) {
  if (payload.size() < kFixedPart) {
    error = laz::kMsgBadVlr;
    return false;
  }
  LazParams p;
  p.compressor = static_cast<uint16_t>(get_le(payload, 0, 2));
  p.coder = static_cast<uint16_t>(get_le(payload, 2, 2));
  p.version_major = payload[4];
  p.version_minor = payload[5];
  p.revision = static_cast<uint16_t>(get_le(payload, 6, 2));
  p.options = static_cast<uint32_t>(get_le(payload, 8, 4));
  p.chunk_size = static_cast<uint32_t>(get_le(payload, 12, 4));
  p.special_evlr_count = static_cast<int64_t>(get_le(payload, 16, 8));
  p.special_evlr_offset = static_cast<int64_t>(get_le(payload, 24, 8));
  size_t n = get_le(payload, 32, 2);
  // Keeps the reads in the loop within the payload: two items need 34 + 12 = 46 bytes.
  if (payload.size() < kFixedPart + n * kItemPart) {
    error = laz::kMsgBadVlr;
    return false;
  }
  for (size_t i = 0; i < n; ++i) {
    size_t at = kFixedPart + i * kItemPart;
    p.items.push_back({static_cast<uint16_t>(get_le(payload, at, 2)),
                       static_cast<uint16_t>(get_le(payload, at + 2, 2)),
                       static_cast<uint16_t>(get_le(payload, at + 4, 2))});
  }
  out = std::move(p);
  return true;
}

// Order and widths must mirror parse_laz_params, which reads at fixed offsets.
std::vector<uint8_t> serialize_laz_params(const LazParams& p) {
  std::vector<uint8_t> out;
  put_le(out, p.compressor, 2);
  put_le(out, p.coder, 2);
  put_le(out, p.version_major, 1);
  put_le(out, p.version_minor, 1);
  put_le(out, p.revision, 2);
  put_le(out, p.options, 4);
  put_le(out, p.chunk_size, 4);
  put_le(out, static_cast<uint64_t>(p.special_evlr_count), 8);
  put_le(out, static_cast<uint64_t>(p.special_evlr_offset), 8);
  put_le(out, p.items.size(), 2);
  for (const LazItem& item : p.items) {
    put_le(out, item.type, 2);
    put_le(out, item.size, 2);
    put_le(out, item.version, 2);
  }
  return out;
}

bool default_laz_params(uint8_t point_format, uint16_t record_length, LazParams& out, std::string& error) {
  // The range test comes first because it guards the table index.
  if (point_format > 10 || kFormats[point_format].wave) {
    error = laz::msg_format(point_format);
    return false;
  }
  const FormatShape& f = kFormats[point_format];
  if (record_length < f.length) {
    error = laz::kMsgItemsLength;
    return false;
  }
  // Cannot wrap after the length check. Extra bytes get their own item so that the sizes add up to
  // the record length: format 3 with 40-byte records gives 20 + 8 + 6 + 6.
  uint16_t extra = static_cast<uint16_t>(record_length - f.length);
  LazParams p;
  p.version_major = 3;
  p.version_minor = 4;
  p.revision = 3;
  p.chunk_size = kDefaultChunkSize;
  if (point_format <= 5) {
    p.compressor = laz::kCompressorPointwiseChunked;
    p.items.push_back({laz::kItemPoint10, 20, 2});
    if (f.gps) p.items.push_back({laz::kItemGpsTime11, 8, 2});
    if (f.rgb) p.items.push_back({laz::kItemRgb12, 6, 2});
    if (extra) p.items.push_back({laz::kItemByte, extra, 2});
  } else {
    p.compressor = laz::kCompressorLayeredChunked;
    p.items.push_back({laz::kItemPoint14, 30, 3});
    // Tested before `rgb` because format 8 sets both flags, and its single 8-byte item holds the
    // colours and NIR together.
    if (f.nir)
      p.items.push_back({laz::kItemRgbNir14, 8, 3});
    else if (f.rgb)
      p.items.push_back({laz::kItemRgb14, 6, 3});
    if (extra) p.items.push_back({laz::kItemByte14, extra, 3});
  }
  out = std::move(p);
  return true;
}

}  // namespace las
