#pragma once
// The LAZ codec behind the LAS layer: it turns the compressed point data of a LAZ file
// into raw point records (record_length bytes each, exactly as an uncompressed LAS file
// stores them) and back. The LAS layer owns the header, the VLRs and the file; the codec
// owns only what lies between the start of the point data and the end of the chunk table.

#include <cstdint>
#include <cstdio>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace las {

// The bytes of a LAS file inside a larger one (a work file holds its source cloud so):
// offsets in the LAS file count from `offset`, and it ends `length` bytes later or at the
// end of the outer file, whichever comes first.
struct FileWindow {
  uint64_t offset = 0;
  uint64_t length = ~uint64_t{0};
};

// One item of the "laszip encoded" VLR (user id "laszip encoded", record id 22204).
struct LazItem {
  uint16_t type =
      0;  // 6 POINT10, 7 GPSTIME11, 8 RGB12, 0 BYTE, 10 POINT14, 11 RGB14, 12 RGBNIR14, 14 BYTE14, ...
  uint16_t size = 0;
  uint16_t version = 0;
};

// The payload of the "laszip encoded" VLR.
struct LazParams {
  uint16_t compressor = 0;  // 1 point-wise, 2 point-wise chunked, 3 layered chunked
  uint16_t coder = 0;
  uint8_t version_major = 0, version_minor = 0;
  uint16_t revision = 0;
  uint32_t options = 0;
  uint32_t chunk_size = 0;  // points per chunk; 0xFFFFFFFF for variable chunks
  int64_t special_evlr_count = -1;
  int64_t special_evlr_offset = -1;
  std::vector<LazItem> items;
};

inline constexpr const char* kLazVlrUserId = "laszip encoded";
inline constexpr uint16_t kLazVlrRecordId = 22204;

// Parses a VLR payload; false with a message when it is malformed.
bool parse_laz_params(std::span<const uint8_t> payload, LazParams& out, std::string& error);
std::vector<uint8_t> serialize_laz_params(const LazParams& params);

// What the writer puts in the VLR for a point format (0..10) and record length
// (extra bytes are the record length beyond the format's own). False with a message
// for a combination the writer cannot compress.
bool default_laz_params(uint8_t point_format, uint16_t record_length, LazParams& out, std::string& error);

class LazReader {
 public:
  virtual ~LazReader() = default;
  // Decompresses up to `max_points` records into `out` (resized to n * record_length)
  // and sets n; n == 0 means the end. False with a message on damaged data.
  virtual bool read(uint64_t max_points, std::vector<uint8_t>& out, uint64_t& n, std::string& error) = 0;
};

// Opens the compressed point data of `path` (of the LAS file in `window` of it).
// `parallel`: decode chunks on the thread pool (order kept); a missing or damaged chunk
// table falls back to sequential decoding.
std::unique_ptr<LazReader> open_laz_reader(const std::string& path, uint64_t point_data_offset,
                                           uint64_t point_count, uint16_t record_length,
                                           const LazParams& params, bool parallel, std::string& error,
                                           FileWindow window = {});

class LazWriter {
 public:
  virtual ~LazWriter() = default;
  // Compresses `n` records of record_length bytes each.
  virtual bool write(std::span<const uint8_t> records, uint64_t n, std::string& error) = 0;
  // Flushes the last chunk and writes the chunk table (and the offset to it at the start
  // of the point data). The file position is left at the end of what was written.
  virtual bool finish(std::string& error) = 0;
};

// Starts compressed point data at the current position of `file` (just after the
// header and VLRs, i.e. the header's offset to point data).
std::unique_ptr<LazWriter> create_laz_writer(std::FILE* file, uint16_t record_length, const LazParams& params,
                                             std::string& error);

}  // namespace las
