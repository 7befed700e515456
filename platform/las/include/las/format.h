#pragma once
// Point data formats 0..10 of LAS 1.0-1.4: what each record holds and where, and the
// decoding and encoding of one record. Records are little-endian; the classic formats
// (0..5) share one layout of the first 20 bytes, the extended ones (6..10) another.

#include <cstdint>
#include <cstring>
#include <string>

namespace las {

inline constexpr uint8_t kMaxPointFormat = 10;

// Bytes of a record of `format` without extra bytes; 0 for an unknown format.
uint16_t base_record_length(uint8_t format);

inline bool is_extended_format(uint8_t f) {
  return f >= 6;
}
inline bool format_has_gps_time(uint8_t f) {
  return f == 1 || f >= 3;
}
inline bool format_has_colour(uint8_t f) {
  return f == 2 || f == 3 || f == 5 || f == 7 || f == 8 || f == 10;
}
inline bool format_has_nir(uint8_t f) {
  return f == 8 || f == 10;
}
inline bool format_has_waveform(uint8_t f) {
  return f == 4 || f == 5 || f == 9 || f == 10;
}

// Byte positions of the fields of one record (-1: the format has no such field).
struct RecordLayout {
  uint8_t format = 0;
  uint16_t record_length = 0;  // including extra bytes
  int gps_time = -1;
  int rgb = -1;
  int nir = -1;
  int wave_packet = -1;
  int extra_bytes = 0;  // start of the extra bytes (= base length)
};

// False for an unknown format or a record length below the format's own.
bool make_layout(uint8_t format, uint16_t record_length, RecordLayout& out, std::string& error);

// One decoded point; coordinates scaled (raw × scale + offset).
struct Point {
  double x = 0, y = 0, z = 0;
  uint16_t intensity = 0;
  uint8_t return_number = 1;
  uint8_t number_of_returns = 1;
  uint8_t classification = 0;
  bool synthetic = false, key_point = false, withheld = false, overlap = false;
  uint8_t scanner_channel = 0;
  bool scan_direction = false, edge_of_flight_line = false;
  // Whole degrees (the classic angle rank), or units of 0.006 degrees when
  // scan_angle_extended; encoding converts to the destination format's unit.
  int16_t scan_angle = 0;
  bool scan_angle_extended = false;
  uint8_t user_data = 0;
  uint16_t point_source_id = 0;
  bool has_gps_time = false;
  double gps_time = 0;
  bool has_colour = false;
  uint16_t red = 0, green = 0, blue = 0;
  bool has_nir = false;
  uint16_t nir = 0;
};

struct Scaling {
  double scale[3] = {0.01, 0.01, 0.01};
  double offset[3] = {0, 0, 0};
};

inline int32_t read_i32(const uint8_t* p) {
  int32_t v;
  std::memcpy(&v, p, 4);
  return v;
}
inline uint16_t read_u16(const uint8_t* p) {
  uint16_t v;
  std::memcpy(&v, p, 2);
  return v;
}
inline uint64_t read_u64(const uint8_t* p) {
  uint64_t v;
  std::memcpy(&v, p, 8);
  return v;
}
inline void put_u16(uint8_t* p, uint16_t v) {
  std::memcpy(p, &v, 2);
}
inline void put_i32(uint8_t* p, int32_t v) {
  std::memcpy(p, &v, 4);
}
inline void put_u64(uint8_t* p, uint64_t v) {
  std::memcpy(p, &v, 8);
}

// The classification of a raw record: the whole byte at 16 for the extended formats,
// the low five bits of byte 15 for the classic ones.
inline uint8_t record_class(const uint8_t* rec, bool extended) {
  return extended ? rec[16] : static_cast<uint8_t>(rec[15] & 0x1F);
}

// Writes `cls` into a raw record; the classic formats keep the three flag bits of byte 15.
inline void set_record_class(uint8_t* rec, bool extended, uint8_t cls) {
  if (extended) {
    rec[16] = cls;
  } else {
    rec[15] = static_cast<uint8_t>((rec[15] & 0xE0) | (cls & 0x1F));
  }
}

// Return number of a raw record (0..7 classic, 0..15 extended).
inline uint8_t record_return_number(const uint8_t* rec, bool extended) {
  return extended ? static_cast<uint8_t>(rec[14] & 0x0F) : static_cast<uint8_t>(rec[14] & 0x07);
}

void decode_point(const uint8_t* rec, const RecordLayout& layout, const Scaling& s, Point& out);

// Encodes `p` into `rec` (layout.record_length bytes): fields the format lacks are
// dropped, fields the point lacks become zero (black for colour), extra bytes zero,
// return numbers of the classic formats limited to 5. False with a message when a
// coordinate does not fit the scaled 32-bit range or the class does not fit the format.
bool encode_point(const Point& p, const RecordLayout& layout, const Scaling& s, uint8_t* rec,
                  std::string& error);

}  // namespace las
