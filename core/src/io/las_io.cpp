#include "zelphar/las_io.h"

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <string_view>

#include "base/memory.h"
#include "io/input_file.h"
#include "las/reader.h"
#include "zelphar/utf8.h"

namespace zelphar {

namespace {

constexpr uint64_t kChunkPoints = 1'000'000;
constexpr size_t kTrendHeadBytes = 90;
constexpr std::string_view kTrendPoint = "TREND-POINT";
constexpr size_t kGeneratingSoftwareAt = 58;
constexpr uint64_t kMaxGeoKeys = 200;
constexpr uint16_t kProjectedCrsKey = 3072;

constexpr const char* kBadScale = "scaleが0または有限値ではありません";
constexpr const char* kBadBounds = "範囲の最小値・最大値が不正です";
constexpr const char* kTruncated = "ファイルが途中で切れています";
constexpr const char* kPointDataTooLong = "点データの長さが大きすぎます";
constexpr const char* kBadStep = "間引く数が正しくありません";
constexpr const char* kBadSize = "点データの大きさが不正です";
constexpr const char* kNotFinite = "点の座標が有限値ではありません";

bool mul_overflows(uint64_t a, uint64_t b, uint64_t& out) {
  return __builtin_mul_overflow(a, b, &out);
}

Vec3d vec(const double v[3]) {
  return {v[0], v[1], v[2]};
}

// Size of the file, or the system's text.
Result<uint64_t> file_size_of(const std::filesystem::path& path) {
  // A FIFO under the chosen name must be refused, not waited on.
  Result<zos::File> file = open_input_file(path);
  if (!file) return file.err();
  return zos::query_open(file->fd()).size;
}

std::optional<LoadError> check_scales_and_bounds(const las::Header& h) {
  for (double s : h.scaling.scale)
    if (s == 0 || !std::isfinite(s)) return LoadError::bad_content(kBadScale);
  for (int a = 0; a < 3; ++a)
    if (!std::isfinite(h.min[a]) || !std::isfinite(h.max[a]) || h.min[a] > h.max[a])
      return LoadError::bad_content(kBadBounds);
  return std::nullopt;
}

std::optional<LoadError> check_point_data_fits(const las::Header& h, uint64_t file_size) {
  if (h.compressed) return std::nullopt;
  uint64_t bytes = 0, end = 0;
  if (mul_overflows(h.point_count, h.record_length, bytes) ||
      __builtin_add_overflow(bytes, h.offset_to_point_data, &end))
    return LoadError::bad_content(kPointDataTooLong);
  if (end > file_size) return LoadError::bad_content(kTruncated);
  return std::nullopt;
}

LasInfo summary_of(const las::Header& h, uint64_t file_size) {
  LasInfo info;
  info.point_count = h.point_count;
  info.bounds_min = vec(h.min);
  info.bounds_max = vec(h.max);
  info.version_major = h.version_major;
  info.version_minor = h.version_minor;
  info.point_format = h.point_format;
  info.has_colour = las::format_has_colour(h.point_format);
  info.file_size = file_size;
  info.point_record_length = h.record_length;
  info.compressed = h.compressed;
  return info;
}

}  // namespace

LoadResult<LasInfo> read_las_info(const std::filesystem::path& path) {
  auto size = file_size_of(path);
  if (!size) return LoadError::read_failed(size.err().text);
  las::Header h;
  std::string error;
  if (!las::read_header(path_utf8(path), h, error)) return LoadError::bad_content(error);
  if (auto e = check_scales_and_bounds(h)) return *e;
  if (auto e = check_point_data_fits(h, *size)) return *e;
  return summary_of(h, *size);
}

std::optional<PlaneZone> zone_from_epsg(uint64_t code) {
  struct Range {
    uint64_t first, last;
  };
  // JGD2011, JGD2000 and Tokyo: zones 1..19 in order.
  constexpr Range kRanges[] = {{6669, 6687}, {2443, 2461}, {30161, 30179}};
  for (const Range& r : kRanges)
    if (code >= r.first && code <= r.last) return static_cast<PlaneZone>(code - r.first + 1);
  return std::nullopt;
}

std::optional<PlaneZone> zone_from_wkt(std::span<const uint8_t> data) {
  const std::string_view text(reinterpret_cast<const char*>(data.data()), data.size());
  constexpr std::string_view kKey = "\"EPSG\",\"";
  const size_t at = text.rfind(kKey);
  if (at == std::string_view::npos) return std::nullopt;
  uint64_t code = 0;
  size_t i = at + kKey.size(), digits = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i, ++digits) {
    code = code * 10 + static_cast<uint64_t>(text[i] - '0');
    if (code > UINT32_MAX) return std::nullopt;
  }
  if (digits == 0) return std::nullopt;
  return zone_from_epsg(code);
}

std::optional<PlaneZone> zone_from_geokeys(std::span<const uint8_t> data, bool& stop) {
  stop = false;
  auto word = [&](uint64_t i, uint16_t& out) {
    if ((i + 1) * 2 > data.size()) return false;
    std::memcpy(&out, data.data() + 2 * i, 2);
    return true;
  };
  uint16_t count = 0;
  if (data.size() < 8 || !word(3, count)) {
    stop = true;
    return std::nullopt;
  }
  const uint64_t keys = count < kMaxGeoKeys ? count : kMaxGeoKeys;
  for (uint64_t k = 0; k < keys; ++k) {
    const uint64_t at = 4 + 4 * k;
    uint16_t id = 0, location = 0, value = 0;
    if (!word(at, id)) {
      stop = true;
      return std::nullopt;
    }
    if (id != kProjectedCrsKey) continue;
    if (!word(at + 1, location) || !word(at + 3, value)) {
      stop = true;
      return std::nullopt;
    }
    if (location != 0) continue;
    if (auto z = zone_from_epsg(value)) return z;
  }
  return std::nullopt;
}

std::optional<PlaneZone> las_plane_zone(const std::filesystem::path& path) {
  las::Header h;
  std::string error;
  if (!las::read_header(path_utf8(path), h, error)) return std::nullopt;
  for (const auto* list : {&h.vlrs, &h.evlrs}) {
    for (const las::Vlr& v : *list) {
      if (v.record_id == las::kWktRecordId) {
        if (auto z = zone_from_wkt(v.data)) return z;
      } else if (v.record_id == las::kGeoKeyRecordId) {
        bool stop = false;
        auto z = zone_from_geokeys(v.data, stop);
        if (z || stop) return z;
      }
    }
  }
  return std::nullopt;
}

bool is_trend_point_las(const std::filesystem::path& path) {
  Result<zos::File> file = open_input_file(path);
  if (!file) return false;
  char head[kTrendHeadBytes];
  size_t got = 0;
  std::string error;
  if (!zos::read_at(file->fd(), 0, head, sizeof head, got, error) || got < sizeof head) return false;
  return std::memcmp(head, "LASF", 4) == 0 &&
         std::string_view(head + kGeneratingSoftwareAt, kTrendPoint.size()) == kTrendPoint;
}

uint64_t thinning_step_for(uint64_t n, const LoadLimits& limits) {
  const uint64_t m = limits.max_points, b = limits.memory_budget;
  if (b == 0) return 1;
  uint64_t c = 0;
  if (mul_overflows(n, kBytesPerKeptPoint, c)) c = UINT64_MAX;
  if (c <= b && (m == 0 || n <= m)) return 1;
  const uint64_t a = m > 0 ? n / m + (n % m != 0) : 1;
  const uint64_t cb = c / b + (c % b != 0);
  const uint64_t step = a > cb ? a : cb;
  return step < 2 ? 2 : step;
}

LoadResult<uint64_t> auto_thinning_step(const std::filesystem::path& path, const LoadLimits& limits) {
  auto info = read_las_info(path);
  if (!info) return info.err();
  return thinning_step_for(info->point_count, limits);
}

namespace {

using LowBytes = std::array<uint8_t, 3>;

struct LoadState {
  PointCloud cloud;
  std::vector<LowBytes> low;
  bool sixteen_bit = false;
};

std::optional<LoadError> reserve_lists(LoadState& s, uint64_t kept, bool colour) {
  if (auto st = reserve_checked(s.cloud.positions, kept); !st) return LoadError::bad_content(st.err().text);
  if (auto st = reserve_checked(s.cloud.classes, kept); !st) return LoadError::bad_content(st.err().text);
  if (!colour) return std::nullopt;
  if (auto st = reserve_checked(s.cloud.colours, kept); !st) return LoadError::bad_content(st.err().text);
  if (auto st = reserve_checked(s.low, kept); !st) return LoadError::bad_content(st.err().text);
  return std::nullopt;
}

std::unique_ptr<las::Reader> open_reader(const std::filesystem::path& path, bool parallel,
                                         std::string& error) {
  auto r = las::Reader::open(path_utf8(path), parallel, error);
  if (!r && parallel) {
    error.clear();
    r = las::Reader::open(path_utf8(path), false, error);
  }
  return r;
}

// Decodes one chunk whose first record has file index `first`; keeps every index that
// is a multiple of `step`. Runs on the thread pool: each kept point has its own slot.
std::optional<LoadError> decode_chunk(LoadState& s, const las::Header& h, const std::vector<uint8_t>& buf,
                                      uint64_t first, uint64_t n, uint64_t step) {
  auto ceil_div = [step](uint64_t v) { return v / step + (v % step != 0); };
  const uint64_t first_kept = ceil_div(first);  // kept number of the chunk's first kept point
  const uint64_t end_kept = ceil_div(first + n);
  const uint64_t m = end_kept - first_kept;
  const size_t base = s.cloud.positions.size();
  s.cloud.positions.resize(base + m);
  s.cloud.classes.resize(base + m);
  const bool colour = las::format_has_colour(h.point_format);
  las::RecordLayout layout;
  std::string error;
  if (!las::make_layout(h.point_format, h.record_length, layout, error)) return LoadError::bad_content(error);
  if (colour) {
    s.cloud.colours.resize(base + m);
    s.low.resize(base + m);
  }
  const bool extended = las::is_extended_format(h.point_format);
  const size_t rl = h.record_length;
  const double sx = h.scaling.scale[0], sy = h.scaling.scale[1], sz = h.scaling.scale[2];
  const Vec3d o = s.cloud.origin;
  std::atomic<bool> sixteen{false}, not_finite{false};
  tbb::parallel_for(tbb::blocked_range<uint64_t>(0, n, 16384), [&](const tbb::blocked_range<uint64_t>& r) {
    bool wide = false, bad = false;
    for (uint64_t i = r.begin(); i != r.end(); ++i) {
      const uint8_t* rec = buf.data() + i * rl;
      uint16_t rgb[3] = {0, 0, 0};
      if (colour) {
        std::memcpy(rgb, rec + layout.rgb, 6);
        wide |= (rgb[0] | rgb[1] | rgb[2]) > 255;
      }
      const uint64_t index = first + i;
      if (step != 1 && index % step != 0) continue;
      const size_t slot = base + static_cast<size_t>((step == 1 ? index : index / step) - first_kept);
      // world = raw × scale + offset, then minus origin, all in 64-bit floats.
      const double x = las::read_i32(rec) * sx + h.scaling.offset[0];
      const double y = las::read_i32(rec + 4) * sy + h.scaling.offset[1];
      const double z = las::read_i32(rec + 8) * sz + h.scaling.offset[2];
      const Vec3f p{static_cast<float>(x - o.x), static_cast<float>(y - o.y), static_cast<float>(z - o.z)};
      bad |= !is_finite(p);
      s.cloud.positions[slot] = p;
      s.cloud.classes[slot] = las::record_class(rec, extended);
      if (colour) {
        s.cloud.colours[slot] = {static_cast<uint8_t>(rgb[0] >> 8), static_cast<uint8_t>(rgb[1] >> 8),
                                 static_cast<uint8_t>(rgb[2] >> 8), 255};
        s.low[slot] = {static_cast<uint8_t>(rgb[0] & 0xFF), static_cast<uint8_t>(rgb[1] & 0xFF),
                       static_cast<uint8_t>(rgb[2] & 0xFF)};
      }
    }
    if (wide) sixteen.store(true, std::memory_order_relaxed);
    if (bad) not_finite.store(true, std::memory_order_relaxed);
  });
  if (not_finite.load()) return LoadError::bad_content(kNotFinite);
  if (sixteen.load()) s.sixteen_bit = true;
  for (size_t i = base; i < base + m; ++i) histogram_add(s.cloud.class_histogram, s.cloud.classes[i]);
  return std::nullopt;
}

LoadResult<PointCloud> load_attempt(const std::filesystem::path& path, uint64_t step,
                                    const LoadLimits& limits, const ProgressSink& progress, bool parallel) {
  if (step == 0) return LoadError::bad_content(kBadStep);
  auto info = read_las_info(path);
  if (!info) return info.err();
  const uint64_t n_total = info->point_count;
  const uint64_t kept = n_total / step + (n_total % step != 0);
  uint64_t bytes = 0;
  if (mul_overflows(kept, kBytesPerKeptPoint, bytes)) return LoadError::bad_content(kBadSize);
  // The loader answers to the memory budget only; the step chosen on open keeps the
  // point limit.
  if (auto e = check_load_limits(kept, LoadLimits{UINT64_MAX, limits.memory_budget})) return *e;

  LoadState s;
  if (auto e = reserve_lists(s, kept, info->has_colour)) return *e;
  std::string error;
  auto reader = open_reader(path, parallel, error);
  if (!reader) return LoadError::bad_content(error);
  const las::Header& h = reader->header();
  s.cloud.origin = origin_of_bounds(info->bounds_min, info->bounds_max);

  std::vector<uint8_t> buf;
  uint64_t done = 0;
  while (done < n_total) {
    const uint64_t want = std::min(n_total - done, kChunkPoints);
    uint64_t n = 0;
    if (!reader->read(want, buf, n, error)) return LoadError::bad_content(error);
    if (n == 0) return LoadError::bad_content(kTruncated);
    if (auto e = decode_chunk(s, h, buf, done, n, step)) return *e;
    done += n;
    if (!progress(done, n_total)) return LoadError::cancelled();
  }

  PointCloud& c = s.cloud;
  if (info->has_colour && !s.sixteen_bit) {
    for (size_t i = 0; i < c.colours.size(); ++i) c.colours[i] = {s.low[i][0], s.low[i][1], s.low[i][2], 255};
  }
  s.low = {};
  c.source_point_count = n_total;
  c.bounds_min = info->bounds_min;
  c.bounds_max = info->bounds_max;
  c.las_version = {info->version_major, info->version_minor};
  c.point_format = info->point_format;
  c.has_colour = info->has_colour;
  return std::move(c);
}

}  // namespace

LoadResult<PointCloud> load_las(const std::filesystem::path& path, uint64_t step, const LoadLimits& limits,
                                const ProgressSink& progress) {
  auto first = load_attempt(path, step, limits, progress, true);
  if (first || first.err().kind != LoadError::Kind::BadContent) return first;
  // A parallel LAZ decode that went wrong is retried once in file order.
  auto info = read_las_info(path);
  if (info && info->compressed) return load_attempt(path, step, limits, progress, false);
  return first;
}

}  // namespace zelphar
