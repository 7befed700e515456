#include "view/screenshot.h"

#include <zlib.h>

#include <algorithm>
#include <cctype>
#include <string_view>
#include <vector>

#include "zelphar/safe_publish.h"
#include "zelphar/utf8.h"

namespace zelphar {
namespace {

bool has_png_extension(const std::string& path) {
  const size_t dot = path.find_last_of('.');
  const size_t slash = path.find_last_of('/');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return false;
  std::string ext = path.substr(dot + 1);
  for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return ext == "png";
}

// The fastest deflate level: a screenshot ends a timed run, and level 1 with the Up
// filter is a third of the time and smaller than the image library's own writer.
constexpr int kPngDeflateLevel = 1;
constexpr uint8_t kPngFilterUp = 2;

void put_u32(std::vector<uint8_t>& out, uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(v >> shift));
}

void put_chunk(std::vector<uint8_t>& out, const char type[4], const uint8_t* data, size_t size) {
  put_u32(out, static_cast<uint32_t>(size));
  const size_t start = out.size();
  out.insert(out.end(), type, type + 4);
  if (size > 0) out.insert(out.end(), data, data + size);
  const uLong crc = crc32(0L, out.data() + start, static_cast<uInt>(out.size() - start));
  put_u32(out, static_cast<uint32_t>(crc));
}

// An 8-bit RGBA PNG, every row filtered against the one above it.
std::optional<std::vector<uint8_t>> encode_png(uint32_t width, uint32_t height,
                                               std::span<const uint8_t> rgba) {
  const size_t stride = static_cast<size_t>(width) * 4;
  std::vector<uint8_t> rows((stride + 1) * height);
  for (size_t y = 0; y < height; ++y) {
    uint8_t* out = &rows[y * (stride + 1)];
    const uint8_t* row = &rgba[y * stride];
    out[0] = kPngFilterUp;
    if (y == 0) {
      std::copy(row, row + stride, out + 1);
    } else {
      const uint8_t* up = row - stride;
      for (size_t x = 0; x < stride; ++x) out[1 + x] = static_cast<uint8_t>(row[x] - up[x]);
    }
  }
  uLongf packed_size = compressBound(static_cast<uLong>(rows.size()));
  std::vector<uint8_t> packed(packed_size);
  if (compress2(packed.data(), &packed_size, rows.data(), static_cast<uLong>(rows.size()),
                kPngDeflateLevel) != Z_OK)
    return std::nullopt;
  static const uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  std::vector<uint8_t> png(kSignature, kSignature + 8);
  png.reserve(packed_size + 64);
  std::vector<uint8_t> header;
  put_u32(header, width);
  put_u32(header, height);
  header.insert(header.end(), {8, 6, 0, 0, 0});  // 8 bits, RGBA, deflate, adaptive filters, no interlace
  put_chunk(png, "IHDR", header.data(), header.size());
  put_chunk(png, "IDAT", packed.data(), packed_size);
  put_chunk(png, "IEND", nullptr, 0);
  return png;
}

Status write_file_no_replace(const std::string& path, const std::vector<uint8_t>& bytes) {
  return write_new_file(utf8_path(path), {.temp_extension = "png", .exists_text = "すでにファイルがあります"},
                        std::span<const uint8_t>(bytes));
}

}  // namespace

std::optional<std::string> save_screenshot_file(const std::string& path, uint32_t width, uint32_t height,
                                                std::span<const uint8_t> rgba) {
  if (destination_taken(utf8_path(path))) return "画面保存をやめました（すでにファイルがあります）: " + path;
  if (!has_png_extension(path)) return std::string("画面を保存できませんでした: 対応していない拡張子です");
  if (width == 0 || height == 0 || rgba.size() != static_cast<size_t>(width) * height * 4)
    return std::string("画面を保存できませんでした: 画像の大きさが合いません");
  const std::optional<std::vector<uint8_t>> png = encode_png(width, height, rgba);
  if (!png) return std::string("画面を保存できませんでした: PNGを作れませんでした");
  // Written beside the target and published without replacing, so a file that appears
  // meanwhile is kept and a crash leaves no half-written picture under the name.
  const Status written = write_file_no_replace(path, *png);
  if (!written) return "画面を保存できませんでした: " + written.err().text;
  return std::nullopt;
}

}  // namespace zelphar
