#include "zelphar/sima.h"

#include <filesystem>
#include <limits>
#include <string_view>
#include <vector>

#include "io/text_scan.h"
#include "zelphar/file_bytes.h"
#include "zelphar/safe_publish.h"
#include "zelphar/text_format.h"

namespace zelphar {

namespace ts = text_scan;

namespace {

constexpr size_t kMinA01Fields = 5;

LoadResult<std::string> read_whole_limited(const std::filesystem::path& path) {
  // Measured first so that a huge file is refused before anything is read.
  std::error_code ec;
  const uint64_t size = std::filesystem::file_size(path, ec);
  if (!ec && size > kSimaMaxBytes) return LoadError::bad_content(sima_too_large_text(size));
  // One byte over the limit tells a file that grew after it was measured.
  Result<std::string> data = read_file_bytes(path, kSimaMaxBytes + 1);
  if (!data.ok()) return LoadError::read_failed(data.err().text);
  if (data->size() > kSimaMaxBytes) return LoadError::bad_content(sima_too_large_text(data->size()));
  return std::move(data).value();
}

// (east, north, height) of an "A01" record, or none.
std::optional<Vec3d> read_a01(std::string_view line) {
  const std::string_view t = ts::trim(line);
  if (!t.starts_with("A01")) return std::nullopt;
  std::vector<std::string_view> f;
  size_t start = 0;
  for (;;) {
    const size_t comma = t.find(',', start);
    f.push_back(ts::trim(t.substr(start, comma == t.npos ? t.npos : comma - start)));
    if (comma == t.npos) break;
    start = comma + 1;
  }
  if (f.size() < kMinA01Fields) return std::nullopt;
  double north, east, height = 0;
  if (!ts::parse_decimal(f[3], north) || !ts::parse_decimal(f[4], east)) return std::nullopt;
  if (f.size() > 5 && !ts::parse_decimal(f[5], height)) height = 0;
  if (!std::isfinite(north) || !std::isfinite(east) || !std::isfinite(height)) return std::nullopt;
  return Vec3d{east, north, height};
}

}  // namespace

std::string sima_too_large_text(uint64_t bytes) {
  return format_text("SIMAファイルが大きすぎます（{} MB。読めるのは{} MBまでです）",
                     (bytes + (1u << 20) - 1) >> 20, kSimaMaxBytes >> 20);
}

LoadResult<PointCloud> load_sima(const std::filesystem::path& path) {
  LoadResult<std::string> data = read_whole_limited(path);
  if (!data) return data.err();

  // Decoding replaces bytes of other encodings in names; numbers are plain ASCII, so
  // scanning the raw bytes reads the same values.
  std::vector<Vec3d> points;
  std::string_view rest = *data;
  // Kept, a byte-order mark would hide a first line that is already an A01 record.
  if (rest.starts_with(ts::kUtf8Bom)) rest.remove_prefix(ts::kUtf8Bom.size());
  while (!rest.empty()) {
    const size_t nl = rest.find('\n');
    const std::string_view line = rest.substr(0, nl);
    rest = nl == rest.npos ? std::string_view() : rest.substr(nl + 1);
    if (auto p = read_a01(line)) points.push_back(*p);
  }
  if (points.empty()) return LoadError::bad_content(kSimaNoPointText);

  PointCloud cloud;
  Vec3d mn = points[0], mx = points[0];
  for (const Vec3d& p : points) {
    mn = {std::min(mn.x, p.x), std::min(mn.y, p.y), std::min(mn.z, p.z)};
    mx = {std::max(mx.x, p.x), std::max(mx.y, p.y), std::max(mx.z, p.z)};
  }
  cloud.bounds_min = mn;
  cloud.bounds_max = mx;
  cloud.origin = origin_of_bounds(mn, mx);
  cloud.positions.reserve(points.size());
  for (const Vec3d& p : points) {
    const Vec3f local = to_local(cloud.origin, p);
    if (!is_finite(local)) return LoadError::bad_content("点の座標が有限値ではありません");
    cloud.positions.push_back(local);
  }
  cloud.classes.assign(points.size(), kSimaPointClass);
  cloud.class_histogram[kSimaPointClass] = points.size();
  cloud.source_point_count = points.size();
  cloud.las_version = LasVersion{1, 2};
  cloud.point_format = 0;
  return cloud;
}

}  // namespace zelphar
