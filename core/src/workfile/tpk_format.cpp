/*
 * Turns a work file body into a WorkFile and back. parse_work_file_body checks the header, cuts
 * out the body and hands it to parse_work_file_sections, where one BodyReader moves through the
 * sections in a fixed order; serialize_work_file writes the same order for kTpkVersion. Apart from
 * the extension tag no marker stands between sections, so a field added, dropped or moved on one
 * side alone shifts what follows. The first failure ends the parse. Embedded files lie behind the
 * body: only catalog_offset, where their catalogue begins, is set here.
 */
#include "zelphar/tpk_format.h"

#include <bit>
#include <cmath>

#include "zelphar/text_format.h"
#include "zelphar/tpk_catalog.h"
#include "zelphar/tpk_ext.h"
#include "zelphar/utf8.h"

namespace zelphar {

static_assert(std::endian::native == std::endian::little,
              "the work file is read by copying little-endian data");
// Arrays of these go in and out as raw memory, so their sizes belong to the format: padding or a
// new member would change the file layout.
static_assert(sizeof(Vec3d) == 24 && sizeof(Vec3f) == 12 && sizeof(Rgba) == 4);

#define TPK_TRY(expr)                                \
  do {                                               \
    if (auto s_ = (expr); !s_.ok()) return s_.err(); \
  } while (0)

namespace {

constexpr const char* kSourceNameTooLongText = "元の点群の場所が長すぎます";
constexpr const char* kTooManyTinLayersText = "三角網のレイヤが多すぎます";
constexpr const char* kTriangleCountText = "三角形の数が合いません";
constexpr const char* kTriangleIndexText =
    "三角形が、存在しない点を指しています（壊れている可能性があります）";
constexpr const char* kLinkCountText = "点群との結びつきの数が合いません";
constexpr const char* kLinkIndexText =
    "点群との結びつきが、点の数を超えています（壊れている可能性があります）";
constexpr const char* kTinCoordinateText = "三角網の座標が正しくありません";
constexpr const char* kTooManyBreaklinesText = "ブレイクラインが多すぎます";
constexpr const char* kTooManyBreaklinePointsText = "ブレイクラインの点が多すぎます";
constexpr const char* kDensityTooLargeText = "点密度の格子が大きすぎます";
constexpr const char* kDensityGridText = "点密度の格子が正しくありません";
constexpr const char* kTooManyMeasurementsText = "計測が多すぎます";
constexpr const char* kRegionShapeText = "範囲の形が分かりません";
constexpr const char* kTooManyImportsText = "インポートの記録が多すぎます";
constexpr const char* kCloudStateText = "点群の記録が正しくありません（壊れている可能性があります）";
constexpr const char* kClassSettingsTooLargeText = "分類の設定が大きすぎます";
constexpr const char* kTooManyRoutesText = "飛行ルートの数が多すぎます";
constexpr const char* kTooManyRoutePointsText = "飛行ルートの点が多すぎます";
constexpr const char* kTooManyLinesText = "計測の数が多すぎます";
constexpr const char* kTooManyLinePointsText = "計測の点が多すぎます";
constexpr const char* kLineContentText = "計測の中身が正しくありません（壊れている可能性があります）";
constexpr const char* kVersionText = "この版（{}）の作業ファイルは読めません";

// The smallest waypoint has two empty names of 4 bytes each, three coordinates of 8 and two
// optional values of 9: 8 + 24 + 18 = 50.
constexpr uint64_t kMinWaypointBytes = 50;
// The letters are the bytes 45 58 54 31 in hex; copied into a little-endian number, the first
// becomes the lowest.
constexpr uint32_t kExtTag = 0x31545845;  // "EXT1"

bool finite(const Vec3d& p) {
  return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z);
}

}  // namespace

// ---- text helpers -----------------------------------------------------------------------

std::string_view cut_at_char_boundary(std::string_view text, size_t max_bytes) {
  if (text.size() <= max_bytes) return text;
  // Steps back while the first byte left out is a UTF-8 continuation byte (10xxxxxx), so no
  // character is split. Two 3-byte characters cut at 4: byte 4 continues the second, byte 3 starts
  // it, so 3 bytes stay.
  size_t end = max_bytes;
  while (end > 0 && (static_cast<uint8_t>(text[end]) & 0xC0) == 0x80) --end;
  return text.substr(0, end);
}

// ---- reader primitives ------------------------------------------------------------------

Status BodyReader::read_raw(void* dst, size_t n) {
  if (left() < n) return truncated();
  std::memcpy(dst, bytes_.data() + pos_, n);
  pos_ += n;
  return {};
}

// Hands out a view into the body without copying. It is valid only as long as the bytes behind the
// reader are, so callers that keep the data copy it.
Status BodyReader::read_bytes(size_t n, std::span<const uint8_t>& out) {
  if (left() < n) return truncated();
  out = bytes_.subspan(pos_, n);
  pos_ += n;
  return {};
}

Status BodyReader::read_text(std::string& out, uint32_t limit, const char* too_long_text) {
  uint32_t n = 0;
  TPK_TRY(read_u32(n));
  if (n > limit) return Error{too_long_text};
  std::span<const uint8_t> b;
  TPK_TRY(read_bytes(n, b));
  out = utf8_lossy(b);
  return {};
}

Status BodyReader::check_section_count(uint64_t count, uint64_t element_size, uint64_t limit) const {
  if (count > limit) return count_error();
  // Dividing the bytes left avoids a product that could wrap. With 100 bytes left and elements of
  // 16, 6 pass and 7 fail, before anything is resized to the count.
  if (element_size && count > left() / element_size) return count_error();
  return {};
}

// ---- reading ----------------------------------------------------------------------------

Result<std::optional<Region>> read_region(BodyReader& r) {
  uint8_t shape = 0;
  TPK_TRY(r.read_u8(shape));
  // A region that was not set is a success with an empty optional, so callers must test the
  // optional as well as the result.
  if (shape == 0) return std::optional<Region>{};
  if (shape > 3) return Error{kRegionShapeText};
  Region region;
  if (shape == 1) {
    RectangleShape s;
    TPK_TRY(r.read_f64(s.x1));
    TPK_TRY(r.read_f64(s.y1));
    TPK_TRY(r.read_f64(s.x2));
    TPK_TRY(r.read_f64(s.y2));
    region.shape = s;
  } else if (shape == 2) {
    CircleShape s;
    TPK_TRY(r.read_f64(s.centre_x));
    TPK_TRY(r.read_f64(s.centre_y));
    TPK_TRY(r.read_f64(s.radius));
    region.shape = s;
  } else {
    uint32_t n = 0;
    TPK_TRY(r.read_u32(n));
    TPK_TRY(r.check_section_count(n, 16, kMaxPolygonVertices));
    PolygonShape s;
    s.vertices.resize(n);
    for (PlanPoint& v : s.vertices) {
      TPK_TRY(r.read_f64(v.x));
      TPK_TRY(r.read_f64(v.y));
    }
    region.shape = std::move(s);
  }
  uint8_t lower_set = 0, upper_set = 0, inside = 0;
  double lower = 0, upper = 0;
  // Both heights are in the file whether set or not, so they are read regardless and dropped when
  // their flag is 0.
  TPK_TRY(r.read_u8(lower_set));
  TPK_TRY(r.read_f64(lower));
  TPK_TRY(r.read_u8(upper_set));
  TPK_TRY(r.read_f64(upper));
  TPK_TRY(r.read_u8(inside));
  if (lower_set) region.z_min = lower;
  if (upper_set) region.z_max = upper;
  region.select_inside = inside != 0;
  if (Status s = validate_region(region); !s) return s.err();
  return std::optional<Region>(std::move(region));
}

namespace {

// Arrays come in the order vertices, triangles, links, because the indices and the number of links
// can only be checked once the vertices are known. point_count comes from the start of the body
// and bounds the links.
Status read_tin_layer(BodyReader& r, uint64_t point_count, TinLayer& t) {
  TPK_TRY(r.read_name(t.name));
  uint8_t rgbv[4];
  TPK_TRY(r.read_u8(rgbv[0]));
  TPK_TRY(r.read_u8(rgbv[1]));
  TPK_TRY(r.read_u8(rgbv[2]));
  TPK_TRY(r.read_u8(rgbv[3]));
  t.colour = {rgbv[0], rgbv[1], rgbv[2]};
  t.visible = rgbv[3] != 0;
  uint64_t n = 0;
  TPK_TRY(r.read_u64(n));
  TPK_TRY(r.read_array(n, kMaxTinLayerVertices, t.vertices));
  TPK_TRY(r.read_u64(n));
  TPK_TRY(r.check_section_count(n, 4, kMaxTinLayerIndices));
  if (n % 3 != 0) return Error{kTriangleCountText};
  TPK_TRY(r.read_array(n, kMaxTinLayerIndices, t.triangles));
  for (uint32_t i : t.triangles)
    if (i >= t.vertices.size()) return Error{kTriangleIndexText};
  TPK_TRY(r.read_u64(n));
  TPK_TRY(r.check_section_count(n, 4, kMaxTinLayerVertices));
  // Links are either left out altogether or given once per vertex.
  if (n != 0 && n != t.vertices.size()) return Error{kLinkCountText};
  TPK_TRY(r.read_array(n, kMaxTinLayerVertices, t.source_links));
  // kNoSourcePoint stands for a missing link, so it is let through although it is no point number.
  for (uint32_t link : t.source_links)
    if (link != kNoSourcePoint && link >= point_count) return Error{kLinkIndexText};
  for (const Vec3f& v : t.vertices)
    if (!is_finite(v)) return Error{kTinCoordinateText};
  return {};
}

Status read_tin_layers(BodyReader& r, WorkFile& w) {
  uint32_t count = 0;
  TPK_TRY(r.read_u32(count));
  if (count > kMaxTinLayers) return Error{kTooManyTinLayersText};
  TPK_TRY(r.read_u32(w.active_tin));
  w.tin_layers.resize(count);
  for (TinLayer& t : w.tin_layers) TPK_TRY(read_tin_layer(r, w.point_count, t));
  // A layer choice out of range is put back to the first instead of failing the file; without
  // layers the number stays as read.
  if (!w.tin_layers.empty() && w.active_tin >= w.tin_layers.size()) w.active_tin = 0;
  return {};
}

Status read_breaklines(BodyReader& r, WorkFile& w) {
  uint32_t count = 0;
  TPK_TRY(r.read_u32(count));
  if (count > kMaxBreaklines) return Error{kTooManyBreaklinesText};
  // Even an empty line takes 4 bytes for its count, so a short body cannot cause a large resize:
  // 40 bytes left allow at most 10 lines.
  TPK_TRY(r.check_section_count(count, 4, kMaxBreaklines));
  w.breaklines.resize(count);
  for (auto& line : w.breaklines) {
    uint32_t n = 0;
    TPK_TRY(r.read_u32(n));
    if (n > kMaxBreaklinePoints) return Error{kTooManyBreaklinePointsText};
    TPK_TRY(r.read_array(n, kMaxBreaklinePoints, line));
  }
  return {};
}

Status read_density(BodyReader& r, WorkFile& w) {
  uint8_t flag = 0;
  TPK_TRY(r.read_u8(flag));
  if (flag != 1) return {};
  DensityResult d;
  uint64_t ncols = 0, nrows = 0;
  TPK_TRY(r.read_f64(d.grid.origin_x));
  TPK_TRY(r.read_f64(d.grid.origin_y));
  TPK_TRY(r.read_f64(d.grid.cell));
  TPK_TRY(r.read_u64(ncols));
  TPK_TRY(r.read_u64(nrows));
  // The grid record keeps each side in 32 bits: a side beyond that is refused as too large.
  if ((ncols != 0 && nrows > UINT64_MAX / ncols) || ncols * nrows > kMaxDensityCells || ncols > UINT32_MAX ||
      nrows > UINT32_MAX)
    return Error{kDensityTooLargeText};
  // The product is exact here, since the division above has turned away sides that would wrap. A
  // side of 0 gives no cells.
  const uint64_t cells = ncols * nrows;
  // Eight bytes a cell cover its entry in both arrays below; neither has a count of its own in the
  // file.
  TPK_TRY(r.check_section_count(cells, 8, kMaxDensityCells));
  if (!std::isfinite(d.grid.origin_x) || !std::isfinite(d.grid.origin_y) || !std::isfinite(d.grid.cell) ||
      !(d.grid.cell > 0))
    return Error{kDensityGridText};
  d.grid.ncols = static_cast<uint32_t>(ncols);
  d.grid.nrows = static_cast<uint32_t>(nrows);
  TPK_TRY(r.read_array(cells, kMaxDensityCells, d.grid.counts));
  TPK_TRY(r.read_array(cells, kMaxDensityCells, d.grid.mean_z));
  TPK_TRY(r.read_f64(d.target_density));
  auto region = read_region(r);
  if (!region.ok()) return region.err();
  d.region = std::move(*region);
  w.density_result = std::move(d);
  return {};
}

Status read_two_point_measurements(BodyReader& r, WorkFile& w) {
  uint32_t count = 0;
  TPK_TRY(r.read_u32(count));
  if (count > kMaxTwoPointMeasurements) return Error{kTooManyMeasurementsText};
  // The records are copied as they lie in memory, so 48 bytes is part of the format.
  static_assert(sizeof(Measurement) == 48);
  return r.read_array(count, kMaxTwoPointMeasurements, w.two_point_measurements);
}

Status read_embedded_name(BodyReader& r, std::string& name) {
  TPK_TRY(r.read_name(name));
  // An empty name is allowed and skips the check, which would refuse it.
  if (!name.empty()) TPK_TRY(check_embedded_name(name));
  return {};
}

Status read_cloud_source(BodyReader& r, WorkFile& w) {
  uint8_t flag = 0;
  TPK_TRY(r.read_u8(flag));
  if (flag != 1) return {};
  CloudSource s;
  TPK_TRY(r.read_u8(s.text_source));
  TPK_TRY(read_embedded_name(r, s.embedded_name));
  TPK_TRY(r.read_u8(s.delimiter));
  uint32_t roles = 0;
  TPK_TRY(r.read_u32(roles));
  TPK_TRY(r.read_array(roles, kMaxColumnRoles, s.column_roles));
  w.cloud_source = std::move(s);
  return {};
}

// The colours that follow positions have no count of their own: too few bytes for one
// per point is a cut-short file, not an oversized count.
Status read_colours(BodyReader& r, uint64_t n, std::vector<Rgba>& out) {
  std::span<const uint8_t> b;
  TPK_TRY(r.read_bytes(static_cast<size_t>(n) * sizeof(Rgba), b));
  out.resize(static_cast<size_t>(n));
  // With no points either pointer may be null, which memcpy does not allow even for 0 bytes.
  if (n) std::memcpy(out.data(), b.data(), b.size());
  return {};
}

Status read_import_records(BodyReader& r, WorkFile& w) {
  uint32_t count = 0;
  TPK_TRY(r.read_u32(count));
  if (count > kMaxImportRecords) return Error{kTooManyImportsText};
  w.import_records.resize(count);
  for (ImportRecord& rec : w.import_records) {
    TPK_TRY(read_embedded_name(r, rec.embedded_name));
    std::span<const uint8_t> mask;
    TPK_TRY(r.read_bytes(256, mask));
    std::memcpy(rec.class_mask.data(), mask.data(), 256);
    TPK_TRY(r.read_u64(rec.added_points));
    uint8_t flag = 0;
    TPK_TRY(r.read_u8(flag));
    // Without positions the record ends here and has no colour flag; reading one would take the
    // first byte of the next record.
    if (flag != 1) continue;
    uint64_t n = 0;
    TPK_TRY(r.read_u64(n));
    rec.positions.emplace();
    TPK_TRY(r.read_array(n, kMaxStoredPoints, *rec.positions));
    TPK_TRY(r.read_u8(flag));
    if (flag != 1) continue;
    rec.colours.emplace();
    TPK_TRY(read_colours(r, n, *rec.colours));
  }
  return {};
}

Status read_cloud_state(BodyReader& r, WorkFile& w) {
  uint8_t flag = 0;
  TPK_TRY(r.read_u8(flag));
  if (flag != 1) return {};
  CloudState s;
  TPK_TRY(r.read_u64(s.point_count));
  TPK_TRY(r.read_point(s.bounds_min));
  TPK_TRY(r.read_point(s.bounds_max));
  uint64_t n = 0;
  TPK_TRY(r.read_u64(n));
  TPK_TRY(r.read_array(n, kMaxStoredPoints, s.classes));
  TPK_TRY(r.read_u64(n));
  TPK_TRY(r.read_array(n, kMaxStoredPoints, s.appended_positions));
  TPK_TRY(r.read_u8(flag));
  if (flag == 1) {
    s.appended_colours.emplace();
    // n now holds the number of appended positions, not of classes, so the colours pair with the
    // positions.
    TPK_TRY(read_colours(r, n, *s.appended_colours));
  }
  // One class per point is required; a class count can be within its limit and still disagree with
  // point_count, which would leave points without a class.
  if (s.classes.size() != s.point_count || !finite(s.bounds_min) || !finite(s.bounds_max))
    return Error{kCloudStateText};
  w.cloud_state = std::move(s);
  return {};
}

// Takes 9 bytes whether the value is set or not; a value stored with flag 0 is dropped.
Status read_optional_value(BodyReader& r, std::optional<double>& v) {
  uint8_t set = 0;
  double x = 0;
  TPK_TRY(r.read_u8(set));
  TPK_TRY(r.read_f64(x));
  if (set) v = x;
  return {};
}

// budget is what remains for waypoints and path points of all routes together; both are taken off
// before memory is given to them, so many routes cannot add up past the limit.
Status read_route(BodyReader& r, uint64_t& budget, FlightRoute& route) {
  TPK_TRY(r.read_name(route.name));
  uint8_t b[6];
  for (uint8_t& x : b) TPK_TRY(r.read_u8(x));
  route.colour = {b[0], b[1], b[2]};
  route.visible = b[3] != 0;
  route.heights_above_take_off = b[4] != 0;
  route.survey_axes = b[5] != 0;
  TPK_TRY(r.read_f64(route.take_off_elevation));
  uint8_t has_take_off = 0;
  Vec3d take_off;
  TPK_TRY(r.read_u8(has_take_off));
  TPK_TRY(r.read_point(take_off));
  if (has_take_off) route.take_off_point = take_off;
  TPK_TRY(read_optional_value(r, route.altitude));
  uint32_t n = 0;
  TPK_TRY(r.read_u32(n));
  if (n > budget) return Error{kTooManyRoutePointsText};
  budget -= n;
  // The budget bounds only the number; this also compares it with the bytes left, at 50 a
  // waypoint: 500 bytes allow 10.
  TPK_TRY(r.check_section_count(n, kMinWaypointBytes, kFlightRoutePointBudget));
  route.waypoints.resize(n);
  for (Waypoint& p : route.waypoints) {
    TPK_TRY(r.read_name(p.name));
    TPK_TRY(r.read_name(p.point_type));
    TPK_TRY(r.read_f64(p.x));
    TPK_TRY(r.read_f64(p.y));
    TPK_TRY(r.read_f64(p.z));
    TPK_TRY(read_optional_value(r, p.heading));
    TPK_TRY(read_optional_value(r, p.speed));
  }
  TPK_TRY(r.read_u32(n));
  if (n > budget) return Error{kTooManyRoutePointsText};
  budget -= n;
  return r.read_array(n, kFlightRoutePointBudget, route.path);
}

Status read_flight_routes(BodyReader& r, WorkFile& w) {
  uint32_t count = 0;
  TPK_TRY(r.read_u32(count));
  if (count > kMaxFlightRoutes) return Error{kTooManyRoutesText};
  uint64_t budget = kFlightRoutePointBudget;
  w.flight_routes.resize(count);
  for (FlightRoute& route : w.flight_routes) TPK_TRY(read_route(r, budget, route));
  return {};
}

}  // namespace

// True when the number of points suits the kind (1 takes exactly 3, 2 at least 2, 3 at least 3)
// and all coordinates lie within kMaxStoredCoordinate. Another kind is refused whatever its
// points.
bool measurement_line_valid(const MeasurementLine& line) {
  const size_t n = line.points.size();
  const bool count_ok =
      (line.kind == 1 && n == 3) || (line.kind == 2 && n >= 2) || (line.kind == 3 && n >= 3);
  if (!count_ok) return false;
  // The comparison is negated as a whole so that NaN, which compares false, is refused as well.
  for (const Vec3d& p : line.points)
    for (double v : {p.x, p.y, p.z})
      if (!(std::fabs(v) <= kMaxStoredCoordinate)) return false;
  return true;
}

namespace {

Status read_measurement_lines(BodyReader& r, WorkFile& w) {
  uint32_t count = 0;
  TPK_TRY(r.read_u32(count));
  if (count > kMaxMeasurementLines) return Error{kTooManyLinesText};
  uint64_t budget = kMeasurementPointBudget;
  w.measurement_lines.resize(count);
  for (MeasurementLine& line : w.measurement_lines) {
    TPK_TRY(r.read_u8(line.kind));
    uint32_t n = 0;
    TPK_TRY(r.read_u32(n));
    if (n > budget) return Error{kTooManyLinePointsText};
    TPK_TRY(r.read_array(n, kMeasurementPointBudget, line.points));
    budget -= n;
    if (!measurement_line_valid(line)) return Error{kLineContentText};
  }
  return {};
}

// Sections 12 on may be missing from the end of a version-3 body.
Status read_optional_tail(BodyReader& r, WorkFile& w) {
  // Each test for remaining bytes marks a place where the body may end; fields after it keep the
  // values WorkFile starts with. A list that has begun must be complete, or the read fails.
  if (r.left() < 1) return {};
  TPK_TRY(r.read_u8(w.axis_order));
  if (w.axis_order > 2) w.axis_order = 2;
  if (r.left() < 1) return {};
  TPK_TRY(read_flight_routes(r, w));
  if (r.left() < 1) return {};
  TPK_TRY(read_measurement_lines(r, w));
  // One to three bytes left over are ignored here and not taken as a cut-short number.
  if (r.left() < 4) return {};
  TPK_TRY(r.read_u32(w.thinning_step));
  uint32_t tag = 0;
  // The tag is only looked at, not consumed. Other trailing bytes are accepted and stay unread, so
  // the position still stands before them.
  if (r.left() < 4 || (std::memcpy(&tag, r.rest().data(), 4), tag != kExtTag)) return {};
  size_t ext_used = 0;
  auto ext = parse_work_file_extension(r.rest().subspan(4), &ext_used);
  if (!ext.ok()) return ext.err();
  std::span<const uint8_t> taken;
  // The extension was parsed by a reader of its own, so this one has to be moved past the tag and
  // the bytes used.
  TPK_TRY(r.read_bytes(4 + ext_used, taken));
  w.drawing_swap_xy = ext->drawing_swap_xy;
  w.drawing_layers = std::move(ext->drawing_layers);
  w.underlays = std::move(ext->underlays);
  return {};
}

Status read_version3_sections(BodyReader& r, WorkFile& w) {
  TPK_TRY(read_cloud_source(r, w));
  TPK_TRY(read_import_records(r, w));
  TPK_TRY(read_cloud_state(r, w));
  TPK_TRY(r.read_text(w.class_settings_text, kMaxClassSettingsBytes, kClassSettingsTooLargeText));
  TPK_TRY(r.read_u8(w.zone));
  return read_optional_tail(r, w);
}

}  // namespace

Result<WorkFile> parse_work_file_body(std::span<const uint8_t> data) {
  uint32_t magic = 0, version = 0;
  if (data.size() < 4) return Error{kTpkTruncatedText};
  std::memcpy(&magic, data.data(), 4);
  if (magic != kTpkMagic) return Error{kTpkNotWorkFileText};
  if (data.size() < 8) return Error{kTpkTruncatedText};
  std::memcpy(&version, data.data() + 4, 4);
  if (version < 1 || version > 3) return Error{format_text(kVersionText, version)};

  std::span<const uint8_t> body;
  if (version < 3) {
    // Versions 1 and 2 have no length field: after magic and version the body runs to the end of
    // the data.
    body = data.subspan(8);
  } else {
    if (data.size() < kTpkHeaderSize) return Error{kTpkTruncatedText};
    uint64_t length = 0;
    std::memcpy(&length, data.data() + 8, 8);
    if (length > kMaxBodyLength || length > data.size() - kTpkHeaderSize) return Error{kTpkBodySizeText};
    body = data.subspan(kTpkHeaderSize, static_cast<size_t>(length));
  }
  size_t used = 0;
  Result<WorkFile> parsed = parse_work_file_sections(version, body, used);
  // For versions 1 and 2 this is the end of the data, which read_catalog, given that size, takes
  // as having no catalogue; for version 3 it is the first byte behind the body.
  if (parsed) parsed->catalog_offset = version < 3 ? data.size() : kTpkHeaderSize + body.size();
  return parsed;
}

// Reads the sections in file order, which also matters in memory: the layers need point_count for
// their links. used is set only on success and counts the bytes read, which can be fewer than body
// holds.
Result<WorkFile> parse_work_file_sections(uint32_t version, std::span<const uint8_t> body, size_t& used) {
  WorkFile w;
  BodyReader r(body, kTpkTruncatedText, kTpkCountText);
  TPK_TRY(r.read_point(w.origin));
  TPK_TRY(r.read_u64(w.point_count));
  if (version >= 2) TPK_TRY(r.read_text(w.source_cloud_name, kMaxSourceNameBytes, kSourceNameTooLongText));
  TPK_TRY(read_tin_layers(r, w));
  TPK_TRY(read_breaklines(r, w));
  TPK_TRY(read_density(r, w));
  TPK_TRY(read_two_point_measurements(r, w));
  if (version == 3) TPK_TRY(read_version3_sections(r, w));
  used = r.position();
  return w;
}

// ---- writing ----------------------------------------------------------------------------

namespace {

void write_region(BodyWriter& o, const std::optional<Region>& region) {
  if (!region) {
    o.u8(0);
    return;
  }
  if (const auto* s = std::get_if<RectangleShape>(&region->shape)) {
    o.u8(1);
    for (double v : {s->x1, s->y1, s->x2, s->y2}) o.f64(v);
  } else if (const auto* c = std::get_if<CircleShape>(&region->shape)) {
    o.u8(2);
    for (double v : {c->centre_x, c->centre_y, c->radius}) o.f64(v);
  } else {
    const auto& p = std::get<PolygonShape>(region->shape);
    o.u8(3);
    o.u32(static_cast<uint32_t>(p.vertices.size()));
    for (const PlanPoint& v : p.vertices) o.f64(v.x), o.f64(v.y);
  }
  // An unset limit still writes a 0 after its flag, as read_region reads both doubles regardless.
  o.u8(region->z_min ? 1 : 0);
  o.f64(region->z_min.value_or(0));
  o.u8(region->z_max ? 1 : 0);
  o.f64(region->z_max.value_or(0));
  o.u8(region->select_inside ? 1 : 0);
}

void write_common_sections(BodyWriter& o, const WorkFile& w) {
  o.point(w.origin);
  o.u64(w.point_count);
  o.text(w.source_cloud_name, kMaxSourceNameBytes);
  o.u32(static_cast<uint32_t>(w.tin_layers.size()));
  o.u32(w.active_tin);
  for (const TinLayer& t : w.tin_layers) {
    o.text(t.name, kMaxNameBytes);
    o.u8(t.colour.r), o.u8(t.colour.g), o.u8(t.colour.b), o.u8(t.visible ? 1 : 0);
    o.u64(t.vertices.size());
    o.array(t.vertices);
    o.u64(t.triangles.size());
    o.array(t.triangles);
    o.u64(t.source_links.size());
    o.array(t.source_links);
  }
  o.u32(static_cast<uint32_t>(w.breaklines.size()));
  for (const auto& line : w.breaklines) {
    o.u32(static_cast<uint32_t>(line.size()));
    o.array(line);
  }
  if (!w.density_result) {
    o.u8(0);
  } else {
    const DensityResult& d = *w.density_result;
    o.u8(1);
    o.f64(d.grid.origin_x), o.f64(d.grid.origin_y), o.f64(d.grid.cell);
    o.u64(d.grid.ncols), o.u64(d.grid.nrows);
    // No count goes before these two; the reader works it out as ncols * nrows, so both must hold
    // exactly that many entries.
    o.array(d.grid.counts);
    o.array(d.grid.mean_z);
    o.f64(d.target_density);
    write_region(o, d.region);
  }
  o.u32(static_cast<uint32_t>(w.two_point_measurements.size()));
  o.array(w.two_point_measurements);
}

void write_optional_value(BodyWriter& o, const std::optional<double>& v) {
  o.u8(v ? 1 : 0);
  o.f64(v.value_or(0));
}

void write_routes(BodyWriter& o, const std::vector<FlightRoute>& routes) {
  // Routes beyond the limit are left out, because the reader would refuse the whole file for one
  // too many.
  const size_t count = std::min<size_t>(routes.size(), kMaxFlightRoutes);
  o.u32(static_cast<uint32_t>(count));
  uint64_t budget = kFlightRoutePointBudget;
  for (size_t i = 0; i < count; ++i) {
    const FlightRoute& route = routes[i];
    o.text(route.name, kMaxNameBytes);
    o.u8(route.colour.r), o.u8(route.colour.g), o.u8(route.colour.b);
    o.u8(route.visible), o.u8(route.heights_above_take_off), o.u8(route.survey_axes);
    o.f64(route.take_off_elevation);
    o.u8(route.take_off_point ? 1 : 0);
    o.point(route.take_off_point.value_or(Vec3d{}));
    write_optional_value(o, route.altitude);
    // Waypoints draw on the budget before the path does. With 10 points left, 7 waypoints and a
    // path of 5 keep all waypoints and 3 path points; later routes are then written with none.
    const uint64_t nw = std::min<uint64_t>(route.waypoints.size(), budget);
    budget -= nw;
    o.u32(static_cast<uint32_t>(nw));
    for (uint64_t k = 0; k < nw; ++k) {
      const Waypoint& p = route.waypoints[k];
      o.text(p.name, kMaxNameBytes);
      o.text(p.point_type, kMaxNameBytes);
      o.f64(p.x), o.f64(p.y), o.f64(p.z);
      write_optional_value(o, p.heading);
      write_optional_value(o, p.speed);
    }
    const uint64_t np = std::min<uint64_t>(route.path.size(), budget);
    budget -= np;
    o.u32(static_cast<uint32_t>(np));
    // Written by byte count and not with array(), since only the first np points may go out.
    o.raw(route.path.data(), np * sizeof(Vec3d));
  }
}

void write_version3_sections(BodyWriter& o, const WorkFile& w) {
  if (!w.cloud_source) {
    o.u8(0);
  } else {
    const CloudSource& s = *w.cloud_source;
    o.u8(1);
    o.u8(s.text_source);
    o.text(s.embedded_name, kMaxNameBytes);
    o.u8(s.delimiter);
    const size_t roles = std::min<size_t>(s.column_roles.size(), kMaxColumnRoles);
    o.u32(static_cast<uint32_t>(roles));
    o.raw(s.column_roles.data(), roles);
  }
  o.u32(static_cast<uint32_t>(w.import_records.size()));
  for (const ImportRecord& rec : w.import_records) {
    o.text(rec.embedded_name, kMaxNameBytes);
    o.raw(rec.class_mask.data(), 256);
    o.u64(rec.added_points);
    if (!rec.positions) {
      o.u8(0);
      continue;
    }
    o.u8(1);
    o.u64(rec.positions->size());
    o.array(*rec.positions);
    if (!rec.colours) {
      o.u8(0);
    } else {
      o.u8(1);
      // No count precedes the colours: there must be one per position, or the reader loses its
      // place.
      o.array(*rec.colours);
    }
  }
  if (!w.cloud_state) {
    o.u8(0);
  } else {
    const CloudState& s = *w.cloud_state;
    o.u8(1);
    o.u64(s.point_count);
    o.point(s.bounds_min);
    o.point(s.bounds_max);
    o.u64(s.classes.size());
    o.array(s.classes);
    o.u64(s.appended_positions.size());
    o.array(s.appended_positions);
    if (!s.appended_colours) {
      o.u8(0);
    } else {
      o.u8(1);
      o.array(*s.appended_colours);
    }
  }
  o.text(w.class_settings_text, kMaxClassSettingsBytes);
  o.u8(w.zone);
  o.u8(w.axis_order);
  write_routes(o, w.flight_routes);
  const size_t lines = std::min<size_t>(w.measurement_lines.size(), kMaxMeasurementLines);
  o.u32(static_cast<uint32_t>(lines));
  uint64_t budget = kMeasurementPointBudget;
  for (size_t i = 0; i < lines; ++i) {
    const MeasurementLine& line = w.measurement_lines[i];
    const uint64_t n = std::min<uint64_t>(line.points.size(), budget);
    budget -= n;
    o.u8(line.kind);
    o.u32(static_cast<uint32_t>(n));
    o.raw(line.points.data(), n * sizeof(Vec3d));
  }
  o.u32(w.thinning_step);
  // With neither layers nor underlays the tag is left out and the body ends after thinning_step,
  // where read_optional_tail stops.
  if (!w.drawing_layers.empty() || !w.underlays.empty()) write_work_file_extension(o, w);
}

}  // namespace

// Estimates the size to reserve, from the large arrays plus some slack. It need not be exact: too
// low a figure only makes the buffer grow while writing.
uint64_t estimated_image_size(const WorkFile& w) {
  uint64_t n = 4096 + kTpkHeaderSize;
  for (const TinLayer& t : w.tin_layers)
    n += t.vertices.size() * 12 + t.triangles.size() * 4 + t.source_links.size() * 4 + 64;
  // One byte per class, and 12 for the position plus 4 for the colour of an appended point.
  if (w.cloud_state) n += w.cloud_state->classes.size() + w.cloud_state->appended_positions.size() * 16;
  // A stored point takes 24 bytes for its position and 4 for its colour, counted even without
  // colours; 300 leaves room for the 256-byte mask.
  for (const ImportRecord& rec : w.import_records)
    if (rec.positions) n += rec.positions->size() * 28 + 300;
  for (const UnderlayImage& u : w.underlays)
    if (u.pixels) n += u.pixels->size() + 200;
  for (const CadLayer& l : w.drawing_layers)
    for (const auto& line : l.polylines) n += line.size() * 24 + 4;
  for (const auto& line : w.breaklines) n += line.size() * 24 + 4;
  if (w.density_result) n += w.density_result->grid.counts.size() * 8 + 1200;
  n += w.two_point_measurements.size() * 48 + w.class_settings_text.size();
  return n;
}

std::vector<uint8_t> serialize_work_file(const WorkFile& w) {
  BodyWriter o;
  o.bytes().reserve(static_cast<size_t>(estimated_image_size(w)));
  o.u32(kTpkMagic);
  o.u32(kTpkVersion);
  // Holds the place of the body length, which is known only after the sections are written.
  o.u64(0);
  write_common_sections(o, w);
  write_version3_sections(o, w);
  const uint64_t length = o.bytes().size() - kTpkHeaderSize;
  // Offset 8 is right behind magic and version. The length leaves out the header, as
  // parse_work_file_body adds kTpkHeaderSize to find the catalogue.
  std::memcpy(o.bytes().data() + 8, &length, 8);
  // bytes() gives a reference, so without the move the whole image would be copied.
  return std::move(o.bytes());
}

}  // namespace zelphar
