#pragma once
// One chunk of LAZ point data: its first point stored raw, the others compressed, either
// in one point-wise stream (compressor 2) or in attribute layers (compressor 3).

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "las/laz_codec.h"
#include "laz_arith.h"

namespace las::laz {

inline constexpr uint16_t kCompressorPointwise = 1;
inline constexpr uint16_t kCompressorPointwiseChunked = 2;
inline constexpr uint16_t kCompressorLayeredChunked = 3;
inline constexpr uint32_t kVariableChunkSize = 0xFFFFFFFFu;

inline bool is_layered(const LazParams& p) {
  return p.compressor == kCompressorLayeredChunked;
}

// Checks that the items can be decoded and encoded here and fill records of `record_length`.
bool check_items(const LazParams& params, uint16_t record_length, std::string& error);

// Decodes `count` records of a point-wise chunk from `in` into `out`.
bool decode_pointwise_chunk(ByteInput& in, const LazParams& params, uint16_t record_length, uint64_t count,
                            uint8_t* out, std::string& error);

// Decodes a layered chunk from `in`. The chunk states its own point count (at most
// `max_count`); `place` gives where its records go, or null to refuse that count.
bool decode_layered_chunk(ByteInput& in, const LazParams& params, uint16_t record_length, uint64_t max_count,
                          const std::function<uint8_t*(uint64_t count)>& place, uint64_t& count,
                          std::string& error);

// Compresses `count` (>= 1) records into one chunk, appended to `out`.
void encode_chunk(const LazParams& params, uint16_t record_length, const uint8_t* records, uint64_t count,
                  std::vector<uint8_t>& out);

}  // namespace las::laz
