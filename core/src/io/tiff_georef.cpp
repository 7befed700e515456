/*
 * Works out the affine transform from pixel column and row to plane coordinates in metres. The
 * matrix tag is tried first, then pixel scale with tie point, and last a world file of six numbers
 * beside the image. A transform from any of these has to pass pixel_transform_accepted, and a
 * final check refuses values that look like degrees. The result refers to pixel centres: tag
 * values are shifted by an offset that depends on the raster type key, while world file values are
 * taken as they stand.
 */
#include "zelphar/tiff_georef.h"

#include <tiffio.h>

#include <cmath>

#include "io/text_scan.h"
#include "zelphar/file_bytes.h"
#include "zelphar/safe_publish.h"
#include "zelphar/text_format.h"
#include "zelphar/tiff_io.h"
#include "zelphar/utf8.h"

namespace zelphar {

namespace ts = text_scan;

namespace {

// The bound is exclusive, and pixel_transform_accepted applies it to all six coefficients, not
// only the translation.
constexpr double kMaxTransformValue = 1e9;
// A world file is six numbers; anything this large is not one.
constexpr size_t kMaxWorldFileBytes = 4u << 20;
constexpr size_t kWorldFileNumbers = 6;

constexpr const char* kGeographicModelText =
    "緯度経度のGeoTIFFには対応していません。平面直角座標（メートル単位）に変換してください";
constexpr const char* kNoGeoreferenceText =
    "座標の情報がありません。同じ名前のワールドファイル（.tfw）を、同じフォルダーに置いてください";
constexpr const char* kBadWorldFileText =
    "ワールドファイル（.tfw）の中身が正しくありません。数値が{}行あるか確かめてください";
constexpr const char* kLooksLikeDegreesText =
    "緯度経度の座標のようです。平面直角座標（メートル単位）に変換してください";

// The array returned by TIFFGetField belongs to libtiff, so the values are copied out.
std::optional<std::vector<double>> read_doubles(const TiffFile& f, uint32_t tag) {
  uint16_t count = 0;
  const double* v = nullptr;
  if (!TIFFGetField(f.handle(), tag, &count, &v) || !v) return std::nullopt;
  return std::vector<double>(v, v + count);
}

// Takes the first two rows of a row-major 4x4 matrix and drops the height terms. The offset is
// folded into the translation: with m[0] = 2, m[1] = 0, m[3] = 100 and offset 0.5, c becomes 101,
// the centre of column 0.
std::optional<PixelTransform> from_matrix(const std::vector<double>& m, double offset) {
  if (m.size() < 8) return std::nullopt;
  PixelTransform t;
  t.a = m[0];
  t.b = m[1];
  t.c = m[3] + (m[0] + m[1]) * offset;
  t.d = m[4];
  t.e = m[5];
  t.f = m[7] + (m[4] + m[5]) * offset;
  return t;
}

// Uses only the first tie point: pixel position in tie[0] and tie[1], plane position in tie[3] and
// tie[4]. Rows run downwards while y grows upwards, hence the negative e. A scale of 2 with pixel
// (0, 0) tied to (1000, 2000) and offset 0.5 gives c = 1001 and f = 1999.
std::optional<PixelTransform> from_tie_point(const std::vector<double>& scale, const std::vector<double>& tie,
                                             double offset) {
  if (scale.size() < 2 || tie.size() < 6) return std::nullopt;
  const double sx = scale[0], sy = scale[1];
  PixelTransform t;
  t.a = sx;
  t.b = 0;
  t.d = 0;
  t.e = -sy;
  t.c = tie[3] + (offset - tie[0]) * sx;
  t.f = tie[4] - (offset - tie[1]) * sy;
  return t;
}

// The GeoTIFF transform when the tags give an accepted one.
std::optional<PixelTransform> geotiff_transform(const TiffFile& f, double offset) {
  if (auto m = read_doubles(f, kTagModelTransformation)) {
    // A present matrix decides alone: when unusable, the tie point is not consulted.
    auto t = from_matrix(*m, offset);
    return t && pixel_transform_accepted(*t) ? t : std::nullopt;
  }
  auto scale = read_doubles(f, kTagModelPixelScale);
  auto tie = read_doubles(f, kTagModelTiepoint);
  if (!scale || !tie) return std::nullopt;
  auto t = from_tie_point(*scale, *tie, offset);
  return t && pixel_transform_accepted(*t) ? t : std::nullopt;
}

LoadResult<std::string> read_small_file(const std::filesystem::path& p) {
  // Asks for one byte more than the limit, so that the size check in the caller can tell a file
  // that is too large from one exactly at the limit.
  Result<std::string> data = read_file_bytes(p, kMaxWorldFileBytes + 1);
  if (!data.ok()) return LoadError::read_failed(data.err().text);
  return std::move(data).value();
}

LoadResult<PixelTransform> world_file_transform(const std::filesystem::path& image_path) {
  const std::optional<std::filesystem::path> wf = find_world_file(image_path);
  if (!wf) return LoadError::bad_content(kNoGeoreferenceText);
  LoadResult<std::string> data = read_small_file(*wf);
  if (!data) return data.err();
  if (data->size() > kMaxWorldFileBytes)
    return LoadError::bad_content(format_text(kBadWorldFileText, kWorldFileNumbers));
  if (!utf8_valid(*data)) return LoadError::read_failed("文字コードがUTF-8ではありません");

  // A view into data, which therefore has to stay alive and unchanged while the words are parsed.
  std::string_view rest = *data;
  while (rest.starts_with(ts::kUtf8Bom)) rest.remove_prefix(ts::kUtf8Bom.size());
  std::vector<double> numbers;
  const char* p = rest.data();
  const char* end = p + rest.size();
  while (p < end) {
    if (const size_t n = ts::space_length(p, end)) {
      p += n;
      continue;
    }
    const char* word = p;
    while (p < end && ts::space_length(p, end) == 0) ++p;
    double v;
    if (!ts::parse_decimal(std::string_view(word, static_cast<size_t>(p - word)), v))
      return LoadError::bad_content(format_text(kBadWorldFileText, kWorldFileNumbers));
    numbers.push_back(v);
  }
  // Extra numbers are refused just like missing ones; the first six are not taken on trust.
  if (numbers.size() != kWorldFileNumbers)
    return LoadError::bad_content(format_text(kBadWorldFileText, kWorldFileNumbers));
  // Order in the file: a, d, b, e, c, f; c and f are already pixel centres.
  PixelTransform t;
  t.a = numbers[0];
  t.d = numbers[1];
  t.b = numbers[2];
  t.e = numbers[3];
  t.c = numbers[4];
  t.f = numbers[5];
  if (!pixel_transform_accepted(t))
    return LoadError::bad_content(format_text(kBadWorldFileText, kWorldFileNumbers));
  return t;
}

}  // namespace

// Each value must be finite and below the bound, which also keeps the products finite. Equal
// products mean a zero determinant: the image would collapse onto a line or a point.
bool pixel_transform_accepted(const PixelTransform& t) {
  for (double v : {t.a, t.b, t.c, t.d, t.e, t.f})
    if (!std::isfinite(v) || std::abs(v) >= kMaxTransformValue) return false;
  return t.a * t.e != t.b * t.d;
}

// Tries the extensions in the listed order and returns the first match that is not a directory, so
// plan.tfw wins over plan.wld. The upper-case entry matters on file systems that distinguish case.
std::optional<std::filesystem::path> find_world_file(const std::filesystem::path& image_path) {
  for (const char* ext : {".tfw", ".tifw", ".tiffw", ".wld", ".TFW"}) {
    std::filesystem::path candidate = image_path;
    candidate.replace_extension(utf8_path(ext));
    std::error_code ec;
    const auto st = std::filesystem::status(candidate, ec);
    if (!ec && std::filesystem::exists(st) && !std::filesystem::is_directory(st)) return candidate;
  }
  return std::nullopt;
}

LoadResult<PixelTransform> tiff_georeference(const TiffFile& f, const std::filesystem::path& image_path) {
  constexpr uint16_t kGeographic = 2, kPixelIsPoint = 2;
  // A missing key yields an empty optional, which compares unequal to any number: the file is then
  // not taken as geographic here, and the offset below becomes 0.5.
  if (geokey_value(f, kGeoKeyModelType) == kGeographic) return LoadError::bad_content(kGeographicModelText);
  // The tags place the pixel corner; the transform holds pixel centres.
  const double offset = geokey_value(f, kGeoKeyRasterType) == kPixelIsPoint ? 0.0 : 0.5;

  PixelTransform t;
  // The world file is consulted both when the tags are absent and when they give a transform that
  // is not accepted.
  if (auto g = geotiff_transform(f, offset)) {
    t = *g;
  } else {
    LoadResult<PixelTransform> w = world_file_transform(image_path);
    if (!w) return w.err();
    t = *w;
  }
  // Catches degree coordinates that no model type key announced, including those from a world
  // file. All three conditions must hold: a = 0.00001, c = 139.7, f = 35.6 is refused, while a 0.5
  // m pixel near the plane origin passes because of its a.
  if (std::abs(t.c) <= 180 && std::abs(t.a) < 0.001 && std::abs(t.f) <= 90)
    return LoadError::bad_content(kLooksLikeDegreesText);
  return t;
}

}  // namespace zelphar
