/*
 * Reads and writes the extension at the end of a work file body, which holds CAD drawing layers
 * and underlay images, and inflates underlay pixels. parse_work_file_extension starts just after
 * the "EXT1" tag that write_work_file_extension puts first, and the two must keep the same field
 * order. Allowances are shared by the whole extension, so a count is checked and taken off before
 * memory is set aside for the next item. Pixel streams are copied as stored;
 * decode_underlay_pixels expands one and checks its size.
 */
#include "zelphar/tpk_ext.h"

#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "base/memory.h"

namespace zelphar {

// The error is returned as err() so that the macro works in functions giving a Status and in those
// giving a Result.
#define EXT_TRY(expr)                                \
  do {                                               \
    if (auto s_ = (expr); !s_.ok()) return s_.err(); \
  } while (0)

namespace {

constexpr float kMinLineWidth = 0.5f;
constexpr float kMaxLineWidth = 10.0f;

bool coordinate_ok(double v) {
  return std::fabs(v) <= kMaxStoredCoordinate;
}  // false for NaN

// What the extension may still hold. One object passes through all layers and underlays, so the
// limits bind the totals and not each layer by itself.
struct Allowances {
  uint64_t polylines = kMaxDrawingPolylines;
  uint64_t points = kMaxDrawingPoints;
  uint64_t pixel_bytes = kMaxUnderlayPixelBytes;
};

Status read_layer(BodyReader& r, Allowances& left, CadLayer& layer) {
  EXT_TRY(r.read_name(layer.name));
  uint8_t rgbvb[5];
  for (uint8_t& b : rgbvb) EXT_TRY(r.read_u8(b));
  float width = 0;
  uint32_t polylines = 0;
  EXT_TRY(r.read_f32(width));
  EXT_TRY(r.read_u32(polylines));
  layer.colour = {rgbvb[0], rgbvb[1], rgbvb[2]};
  layer.visible = rgbvb[3] != 0;
  layer.breakline = rgbvb[4] != 0;
  // A width that is zero, negative or not finite leaves line_width unset, and the writer stores an
  // unset width as 0; 0.2 becomes 0.5 and 25 becomes 10.
  if (std::isfinite(width) && width > 0) layer.line_width = std::clamp(width, kMinLineWidth, kMaxLineWidth);
  if (polylines > left.polylines) return r.count_error();
  left.polylines -= polylines;
  layer.polylines.resize(polylines);
  for (Polyline3d& line : layer.polylines) {
    uint32_t k = 0;
    EXT_TRY(r.read_u32(k));
    // The points of earlier polylines are already taken off: with 100 left, lines of 60 and 50
    // points fail at the second.
    if (k > left.points) return r.count_error();
    EXT_TRY(r.read_array(k, left.points, line));
    left.points -= k;
    for (const Vec3d& p : line)
      if (!coordinate_ok(p.x) || !coordinate_ok(p.y) || !coordinate_ok(p.z)) return Error{kExtValueText};
  }
  return {};
}

Status read_checked_f64(BodyReader& r, double& v) {
  EXT_TRY(r.read_f64(v));
  if (!coordinate_ok(v)) return Error{kExtValueText};
  return {};
}

Status read_underlay(BodyReader& r, Allowances& left, UnderlayImage& u) {
  EXT_TRY(r.read_name(u.name));
  uint8_t flags[3];
  for (uint8_t& b : flags) EXT_TRY(r.read_u8(b));
  u.visible = flags[0] != 0;
  u.swap_east_north = flags[1] != 0;
  u.draped = flags[2] != 0;
  EXT_TRY(read_checked_f64(r, u.flat_height));
  EXT_TRY(read_checked_f64(r, u.height_offset));
  float opacity = 1;
  EXT_TRY(r.read_f32(opacity));
  // A value that is not finite falls back to fully opaque; clamping alone does not remove NaN.
  u.opacity = std::isfinite(opacity) ? std::clamp(opacity, 0.0f, 1.0f) : 1.0f;
  for (PlanCorner& c : u.corners) {
    EXT_TRY(read_checked_f64(r, c.x));
    EXT_TRY(read_checked_f64(r, c.y));
  }
  EXT_TRY(r.read_u32(u.width));
  EXT_TRY(r.read_u32(u.height));
  if (u.width < 1 || u.width > kMaxUnderlaySide || u.height < 1 || u.height > kMaxUnderlaySide)
    return Error{kUnderlaySizeText};
  uint64_t m = 0;
  EXT_TRY(r.read_u64(m));
  if (m > left.pixel_bytes) return r.count_error();
  left.pixel_bytes -= m;
  std::span<const uint8_t> stream;
  EXT_TRY(r.read_bytes(static_cast<size_t>(m), stream));
  // read_bytes gives a view into the body, so the pixels are copied to outlive it.
  u.pixels = std::make_shared<const std::vector<uint8_t>>(stream.begin(), stream.end());
  return {};
}

void write_name(BodyWriter& o, const std::string& name) {
  // The cut falls between characters, and the stored size is that of the cut text.
  const std::string_view cut = cut_at_char_boundary(name, kMaxNameBytes);
  o.u32(static_cast<uint32_t>(cut.size()));
  o.raw(cut.data(), cut.size());
}

}  // namespace

Result<WorkFileExtension> parse_work_file_extension(std::span<const uint8_t> bytes, size_t* used) {
  BodyReader r(bytes, kExtTruncatedText, kExtCountText);
  // Five bytes are the least a start can have: the one-byte swap value and the 4-byte layer count.
  if (r.left() < 5) return r.truncated();
  WorkFileExtension ext;
  Allowances left;
  uint32_t layers = 0;
  EXT_TRY(r.read_u8(ext.drawing_swap_xy));
  EXT_TRY(r.read_u32(layers));
  if (layers > kMaxDrawingLayers) return r.count_error();
  ext.drawing_layers.resize(layers);
  for (CadLayer& layer : ext.drawing_layers) EXT_TRY(read_layer(r, left, layer));
  uint32_t underlays = 0;
  EXT_TRY(r.read_u32(underlays));
  if (underlays > kMaxUnderlays) return r.count_error();
  ext.underlays.resize(underlays);
  for (UnderlayImage& u : ext.underlays) EXT_TRY(read_underlay(r, left, u));
  // The count leaves out the tag, which the caller has to add when it skips the extension.
  if (used) *used = r.position();
  return ext;
}

void write_work_file_extension(BodyWriter& o, const WorkFile& w) {
  o.raw("EXT1", 4);
  o.u8(w.drawing_swap_xy);
  o.u32(static_cast<uint32_t>(w.drawing_layers.size()));
  for (const CadLayer& layer : w.drawing_layers) {
    write_name(o, layer.name);
    o.u8(layer.colour.r), o.u8(layer.colour.g), o.u8(layer.colour.b);
    o.u8(layer.visible ? 1 : 0), o.u8(layer.breakline ? 1 : 0);
    o.f32(layer.line_width.value_or(0.0f));
    o.u32(static_cast<uint32_t>(layer.polylines.size()));
    for (const Polyline3d& line : layer.polylines) {
      o.u32(static_cast<uint32_t>(line.size()));
      o.array(line);
    }
  }
  o.u32(static_cast<uint32_t>(w.underlays.size()));
  for (const UnderlayImage& u : w.underlays) {
    write_name(o, u.name);
    o.u8(u.visible ? 1 : 0), o.u8(u.swap_east_north ? 1 : 0), o.u8(u.draped ? 1 : 0);
    o.f64(u.flat_height), o.f64(u.height_offset);
    o.f32(u.opacity);
    for (const PlanCorner& c : u.corners) o.f64(c.x), o.f64(c.y);
    o.u32(u.width), o.u32(u.height);
    const uint64_t m = u.pixels ? u.pixels->size() : 0;
    o.u64(m);
    if (m) o.raw(u.pixels->data(), static_cast<size_t>(m));
  }
}

// Applies the reader's limits for whole drawings and underlays before saving, because the writer
// itself does not check them and a file above them could not be read back.
Status check_overlay_save_limits(const std::vector<CadLayer>& layers,
                                 const std::vector<UnderlayImage>& underlays) {
  uint64_t polylines = 0, points = 0;
  for (const CadLayer& layer : layers) {
    polylines += layer.polylines.size();
    for (const Polyline3d& line : layer.polylines) points += line.size();
  }
  if (layers.size() > kMaxDrawingLayers || polylines > kMaxDrawingPolylines || points > kMaxDrawingPoints)
    return Error{kTooMuchDrawingText};
  uint64_t pixel_bytes = 0;
  for (const UnderlayImage& u : underlays) pixel_bytes += u.pixels ? u.pixels->size() : 0;
  if (underlays.size() > kMaxUnderlays || pixel_bytes > kMaxUnderlayPixelBytes)
    return Error{kTooManyUnderlaysText};
  return {};
}

Result<std::vector<uint8_t>> decode_underlay_pixels(std::span<const uint8_t> stream, uint32_t width,
                                                    uint32_t height) {
  if (width < 1 || width > kMaxUnderlaySide || height < 1 || height > kMaxUnderlaySide)
    return Error{kUnderlaySizeText};
  // Four bytes a pixel, worked out in 64 bits because the product of 32-bit numbers could wrap; 2
  // by 3 pixels give 24 bytes.
  const uint64_t expected = uint64_t{width} * height * 4;
  std::vector<uint8_t> out;
  if (!reserve_checked(out, expected + 1).ok()) return Error{kUnderlayMemoryText};
  out.resize(static_cast<size_t>(expected + 1));  // one spare byte shows an over-long stream

  z_stream z{};
  if (inflateInit(&z) != Z_OK) return Error{kUnderlayMemoryText};
  z.next_out = out.data();
  uint64_t produced = 0;
  size_t consumed = 0;
  int rc = Z_OK;
  // zlib counts in 32 bits: feed the stream in pieces.
  while (rc == Z_OK) {
    const size_t in_piece = std::min<size_t>(stream.size() - consumed, 1u << 30);
    z.next_in = const_cast<Bytef*>(stream.data() + consumed);
    z.avail_in = static_cast<uInt>(in_piece);
    z.next_out = out.data() + produced;
    z.avail_out = static_cast<uInt>(std::min<uint64_t>(out.size() - produced, 1u << 30));
    const uInt in_before = z.avail_in, out_before = z.avail_out;
    rc = inflate(&z, Z_NO_FLUSH);
    consumed += in_before - z.avail_in;
    produced += out_before - z.avail_out;
    // Z_BUF_ERROR only says that this call could not go on; while input and room remain, the loop
    // tries again with fresh pieces.
    if (rc == Z_BUF_ERROR && produced < out.size() && consumed < stream.size()) rc = Z_OK;
    if (rc == Z_OK && in_before == z.avail_in && out_before == z.avail_out) break;  // no progress
  }
  inflateEnd(&z);
  // A stream cut short never reaches Z_STREAM_END, and one that is too long fills the spare byte,
  // so produced no longer equals expected.
  if (rc != Z_STREAM_END || produced != expected) return Error{kUnderlayBrokenText};
  out.resize(static_cast<size_t>(expected));
  return out;
}

}  // namespace zelphar
