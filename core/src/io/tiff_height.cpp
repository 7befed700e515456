/*
 * Turns a single-band height TIFF into a point cloud with one point per valid sample. The chunks
 * are walked twice: the first pass counts the points and finds their bounds, so that limits can be
 * checked, the origin chosen and memory reserved before the second pass stores positions relative
 * to that origin. Both passes must use the same layout, no-data value and transform, or the count
 * and bounds would not fit what is stored.
 */
#include "zelphar/tiff_height.h"

#include <tiffio.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>

#include "base/memory.h"
#include "io/text_scan.h"
#include "io/tiff_chunks.h"
#include "zelphar/tiff_georef.h"
#include "zelphar/tiff_io.h"

namespace zelphar {

namespace {

constexpr uint64_t kMaxPixels = 4'000'000'000ULL;
constexpr double kMaxHeightMagnitude = 100'000'000.0;
constexpr double kNoDataFloor = -9999.0;  // common no-data marker; this and below are refused
constexpr double kNoDataTolerance = 0.000001;
constexpr uint8_t kHeightClass = 1;

constexpr const char* kColourPictureText =
    "これは色の画像のTIFFのようです。高さの点としては読めません（「GeoTIFF」ボタンから、下敷きとして表示でき"
    "ます）";
constexpr const char* kHeightTypeText = "この形式の高さの値には対応していません";
constexpr const char* kNoHeightText = "高さの値が1つもありませんでした";
constexpr const char* kNoMemoryText =
    "メモリを確保できませんでした。ほかのアプリを閉じてから、もう一度お試しください";

struct NoData {
  bool present = false;
  double value = 0;
};

// The no-data value is stored as text. Padding of NULs and spaces is removed from both ends before
// parsing; text that is still not a number leaves present false, and no sample is then refused on
// its account.
NoData read_no_data(const TiffFile& f) {
  const char* text = nullptr;
  if (!TIFFGetField(f.handle(), kTagGdalNoData, &text) || !text) return {};
  std::string_view s = text;
  while (!s.empty() &&
         (s.front() == '\0' || text_scan::is_ascii_space(static_cast<unsigned char>(s.front()))))
    s.remove_prefix(1);
  while (!s.empty() && (s.back() == '\0' || text_scan::is_ascii_space(static_cast<unsigned char>(s.back()))))
    s.remove_suffix(1);
  s = text_scan::trim(s);
  NoData nd;
  nd.present = text_scan::parse_decimal(s, nd.value);
  return nd;
}

bool height_type_supported(SampleType t) {
  switch (t) {
    case SampleType::U16:
    case SampleType::U32:
    case SampleType::I16:
    case SampleType::I32:
    case SampleType::F32:
    case SampleType::F64:
      return true;
    default:
      return false;
  }
}

// Copies through memcpy because the sample's address need not be aligned for T.
template <class T>
double load_sample(const uint8_t* p) {
  T v;
  std::memcpy(&v, p, sizeof v);
  return static_cast<double>(v);
}

double sample_value(SampleType t, const uint8_t* p) {
  switch (t) {
    case SampleType::U16:
      return load_sample<uint16_t>(p);
    case SampleType::U32:
      return load_sample<uint32_t>(p);
    case SampleType::I16:
      return load_sample<int16_t>(p);
    case SampleType::I32:
      return load_sample<int32_t>(p);
    case SampleType::F32:
      return load_sample<float>(p);
    // Any type not listed above is read as an eight-byte double, so callers must first pass the
    // type through height_type_supported, as height_tiff_points does.
    default:
      return load_sample<double>(p);
  }
}

// The limits depend on the type. U16 has none, so 0 is a valid height unless it is the no-data
// value; U32 has only the upper limit; the other types also lose NaN, infinities and everything
// from -9999 down.
bool valid_height(SampleType t, double v, const NoData& nd) {
  switch (t) {
    case SampleType::U16:
      break;
    case SampleType::U32:
      if (v > kMaxHeightMagnitude) return false;
      break;
    default:  // signed and floating point
      if (!std::isfinite(v) || v <= kNoDataFloor || std::abs(v) > kMaxHeightMagnitude) return false;
  }
  if (!nd.present) return true;
  // An infinite no-data value would make the tolerance infinite and refuse every height.
  if (!std::isfinite(nd.value)) return v != nd.value;
  // The tolerance is relative: a no-data value of 50000 also refuses heights within 0.05 of it.
  // With a no-data value of 0 the tolerance is zero and only an exact 0 is refused.
  return std::abs(v - nd.value) > std::abs(nd.value) * kNoDataTolerance;
}

using ChunkProgress = std::function<bool(uint64_t chunk, uint64_t count)>;
using PointSink = std::function<void(uint32_t col, uint32_t row, double height)>;

// Walks every chunk and hands each valid sample to `point`.
std::optional<LoadError> height_tiff_points(const TiffFile& f, const TiffImageInfo& info,
                                            const ChunkLayout& layout, const NoData& nd,
                                            const ChunkProgress& progress, const PointSink& point) {
  std::vector<uint8_t> buf;
  const size_t bytes = sample_bytes(info.sample_type);
  for (uint64_t k = 0; k < layout.count; ++k) {
    // Asked before each chunk is decoded, so a cancel takes effect at the next chunk boundary, not
    // in the middle of one.
    if (!progress(k, layout.count)) return LoadError::cancelled();
    LoadResult<Chunk> c = decode_chunk(f, info, layout, k, buf);
    if (!c) return c.err();
    if (!height_type_supported(info.sample_type)) return LoadError::bad_content(kHeightTypeText);
    // The last row needs only its width, not the full stride, which counts samples here. Height 3,
    // stride 10, width 4 and two-byte samples need (2 * 10 + 4) * 2 = 48 bytes. Zero height is
    // handled apart so that 1 is never subtracted from it.
    const uint64_t needed = c->height == 0 ? 0 : ((c->height - 1) * c->row_stride + c->width) * bytes;
    if (c->bytes < needed) return LoadError::bad_content(kTiffTruncatedText);
    for (uint32_t y = 0; y < c->height; ++y) {
      const uint8_t* row = c->data + y * c->row_stride * bytes;
      for (uint32_t x = 0; x < c->width; ++x) {
        const double v = sample_value(info.sample_type, row + x * bytes);
        if (valid_height(info.sample_type, v, nd)) point(c->col0 + x, c->row0 + y, v);
      }
    }
  }
  return std::nullopt;
}

// The infinities let the first point set both corners without a special case. With a count of 0
// they remain, so the bounds may be used only after the count has been checked.
struct Bounds {
  uint64_t count = 0;
  Vec3d min{std::numeric_limits<double>::infinity(), std::numeric_limits<double>::infinity(),
            std::numeric_limits<double>::infinity()};
  Vec3d max{-std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
            -std::numeric_limits<double>::infinity()};
};

// Column and row go in without a half-pixel shift because the transform already refers to pixel
// centres.
Vec3d world_of(const PixelTransform& t, uint32_t col, uint32_t row, double height) {
  const PlanCorner p = t.apply(col, row);
  return {p.x, p.y, height};
}

// Appends the point while fewer are stored than the first pass counted.
bool push_height_point(PointCloud& cloud, uint64_t counted, const Vec3d& world) {
  // Once the counted number is stored, further points are dropped and still reported as success,
  // so the vector cannot grow past what was reserved for it.
  if (cloud.positions.size() >= counted) return true;
  const Vec3f local = to_local(cloud.origin, world);
  if (!is_finite(local)) return false;
  cloud.positions.push_back(local);
  return true;
}

// The second pass fills the second half of the bar.
bool report_height_progress(const ProgressSink& sink, uint64_t chunk, uint64_t count) {
  // With 10 chunks the first pass reports 0 to 9 of 20 and this one 10 to 19 of 20, so the bar
  // does not jump back between the passes.
  return sink(chunk + count, 2 * count);
}

}  // namespace

LoadResult<PointCloud> load_height_tiff(const std::filesystem::path& path, const LoadLimits& limits,
                                        const ProgressSink& progress) {
  LoadResult<TiffFile> f = open_tiff(path, limits.memory_budget);
  if (!f) return f.err();
  const TiffImageInfo info = tiff_image_info(*f);
  const uint64_t pixels = uint64_t{info.width} * info.height;
  if (pixels < 1 || pixels > kMaxPixels) return LoadError::bad_content(kTiffBadSizeText);
  // Checked before the georeference, so that a colour picture gets the hint about the other button
  // instead of a message about missing coordinates.
  if (!tiff_is_height_grid(*f)) return LoadError::bad_content(kColourPictureText);
  LoadResult<PixelTransform> t = tiff_georeference(*f, path);
  if (!t) return t.err();
  const NoData nd = read_no_data(*f);
  LoadResult<ChunkLayout> layout = chunk_layout(*f, info);
  if (!layout) return layout.err();
  if (layout->count == 0) return LoadError::bad_content(kNoHeightText);

  // The count stops once it passes what could be kept: a grid of billions of pixels in a
  // small file (tiles sharing their data) would otherwise be walked to the end first.
  const uint64_t cap = std::min<uint64_t>(limits.max_points, limits.memory_budget / kBytesPerKeptPoint);
  Bounds b;
  auto first = height_tiff_points(
      *f, info, *layout, nd,
      [&](uint64_t k, uint64_t count) { return b.count <= cap && progress(k, 2 * count); },
      [&](uint32_t col, uint32_t row, double z) {
        const Vec3d w = world_of(*t, col, row, z);
        ++b.count;
        b.min = {std::min(b.min.x, w.x), std::min(b.min.y, w.y), std::min(b.min.z, w.z)};
        b.max = {std::max(b.max.x, w.x), std::max(b.max.y, w.y), std::max(b.max.z, w.z)};
      });
  // Has to come before the test of first: passing the cap makes the progress callback return
  // false, and the walk then reports a cancel that the user never asked for. The count given is
  // the one reached when the walk stopped, not the total of the grid.
  if (b.count > cap) return LoadError::too_many_points(b.count, cap);
  if (first) return *first;
  const uint64_t n = b.count;
  if (n == 0) return LoadError::bad_content(kNoHeightText);
  const uint64_t need = n > UINT64_MAX / kBytesPerKeptPoint ? UINT64_MAX : n * kBytesPerKeptPoint;
  if (need > limits.memory_budget)
    return LoadError::too_many_points(n, limits.memory_budget / kBytesPerKeptPoint);
  if (n > limits.max_points) return LoadError::too_many_points(n, limits.max_points);

  PointCloud cloud;
  // Must be set before the second pass, since push_height_point converts each position with it.
  cloud.origin = origin_of_bounds(b.min, b.max);
  cloud.bounds_min = b.min;
  cloud.bounds_max = b.max;
  if (!reserve_checked(cloud.positions, n) || !reserve_checked(cloud.classes, n))
    return LoadError::bad_content(kNoMemoryText);

  // Once a position fails, this stays false: the rest of the walk stores nothing, and the error is
  // returned after it ends.
  bool finite = true;
  auto second = height_tiff_points(
      *f, info, *layout, nd,
      [&](uint64_t k, uint64_t count) { return report_height_progress(progress, k, count); },
      [&](uint32_t col, uint32_t row, double z) {
        if (finite) finite = push_height_point(cloud, n, world_of(*t, col, row, z));
      });
  if (second) return *second;
  if (!finite) return LoadError::bad_content("点の座標が有限値ではありません");

  // Sized from the stored positions rather than from n, so that the two arrays match in length
  // even if the second pass stored fewer points.
  cloud.classes.assign(cloud.positions.size(), kHeightClass);
  cloud.class_histogram[kHeightClass] = cloud.positions.size();
  cloud.source_point_count = cloud.positions.size();
  cloud.las_version = LasVersion{1, 2};
  cloud.point_format = 0;
  return cloud;
}

}  // namespace zelphar
