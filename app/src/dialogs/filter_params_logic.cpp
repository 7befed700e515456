/*
 * Describes the settings of each filter as constant tables of rows, and reads, checks and writes
 * the settings through them. A number row reaches its FilterParams field by a member pointer and
 * carries its range and an optional on/off flag, so one set of functions serves every filter. Rows
 * come from filter_param_rows; row_value reads one, and set_row_value clamps and writes it.
 * sanitized_filter_params puts a whole set through the same limits. Filters whose rows name the
 * same field share its number.
 */
#include "dialogs/filter_params_logic.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace zelphar {
namespace {

using P = FilterParams;

constexpr double kRatioMin = 0.01, kRatioMax = 1, kToleranceMax = 128, kLastKeepMode = 3;
// The wall tool's elevation is absolute: any finite height, 0 and below sea level too,
// not the lengths' positive range.
constexpr double kElevationRowMin = std::numeric_limits<double>::lowest();
constexpr double kElevationRowMax = std::numeric_limits<double>::max();

// Gives the common range of the real-number rows; band and kWallElevation start from it and then
// replace the limits.
constexpr FilterRow value(const char* label, double P::*field, const char* unit, double step) {
  FilterRow r;
  r.kind = FilterRowKind::Value, r.label = label, r.unit = unit, r.step = step;
  r.min = kValueRowMin, r.max = kValueRowMax, r.real = field;
  return r;
}

constexpr FilterRow band(const char* label, double P::*field) {
  FilterRow r = value(label, field, " m", 0.05);
  r.min = kBandRowMin, r.max = kBandRowMax;
  return r;
}

// Takes the row by value, so gating a shared row such as kTreeGap in one table leaves it ungated
// in the others.
constexpr FilterRow when(FilterRow r, uint8_t P::*flag) {
  r.enabled_by = flag;
  return r;
}

constexpr FilterRow count(const char* label, uint64_t P::*field, double lo, double hi) {
  FilterRow r;
  r.kind = FilterRowKind::Count, r.label = label, r.step = 1, r.min = lo, r.max = hi, r.count = field;
  return r;
}

constexpr FilterRow check(const char* label, uint8_t P::*field) {
  FilterRow r;
  r.kind = FilterRowKind::Check, r.label = label, r.min = 0, r.max = 1, r.byte = field;
  return r;
}

// Keeps FilterRow's default kind and sets no field pointer, so the row holds only text.
constexpr FilterRow label(const char* text) {
  FilterRow r;
  r.label = text;
  return r;
}

constexpr FilterRow classes(std::array<uint8_t, 256> P::*field) {
  FilterRow r;
  r.kind = FilterRowKind::ClassChecks, r.classes = field;
  return r;
}

// Modes are the whole numbers 0 to kLastKeepMode. A further mode needs that limit raised, or
// clamping turns it into the last one.
constexpr FilterRow keep_mode() {
  FilterRow r;
  r.kind = FilterRowKind::KeepMode, r.min = 0, r.max = kLastKeepMode, r.byte = &P::grid_keep_mode;
  return r;
}

constexpr FilterRow ratio() {
  FilterRow r;
  r.kind = FilterRowKind::Ratio, r.label = "残す割合", r.min = kRatioMin, r.max = kRatioMax,
  r.real = &P::keep_ratio;
  return r;
}

constexpr FilterRow colour() {
  FilterRow r;
  r.kind = FilterRowKind::Colour, r.label = "色";
  return r;
}

constexpr FilterRow tolerance() {
  FilterRow r;
  r.kind = FilterRowKind::Tolerance, r.label = "ゆるさ", r.step = 1, r.min = 0, r.max = kToleranceMax;
  r.byte = &P::colour_tolerance;
  return r;
}

// Built in a lambda because the limits must be replaced after value has set the common ones. The
// row can be edited only while wall_extend_edges is on.
constexpr FilterRow kWallElevation = [] {
  FilterRow r =
      when(value("この標高より高い所だけ", &P::wall_min_elevation, " m", 1.0), &P::wall_extend_edges);
  r.min = kElevationRowMin, r.max = kElevationRowMax;
  return r;
}();
constexpr FilterRow kWallExtend = check("範囲の端の斜面も広げる", &P::wall_extend_edges);
constexpr FilterRow kWallClass3 = check("赤（分類3）の点も地面にする", &P::wall_class3_to_ground);
constexpr FilterRow kTreeGap = value("木: 層のすき間", &P::tree_layer_gap, " m", 0.05);
constexpr FilterRow kRoofDiff = value("屋根: まわりとの高低差", &P::roof_height_diff, " m", 0.1);
constexpr FilterRow kRoofArea = value("屋根: 面積の上限", &P::roof_area_max, " m²", 10.0);
constexpr FilterRow kGrid = value("格子", &P::grid_size, " m", 0.1);
constexpr FilterRow kSlope = value("傾き", &P::ground_slope, "", 0.01);
constexpr FilterRow kWindow = value("最大の窓", &P::ground_window, " m", 1.0);
constexpr FilterRow kThreshold = value("標高差", &P::ground_threshold, " m", 0.05);
constexpr FilterRow kNoiseMin = count("最低の点数", &P::noise_min_count, 1, 1000);
constexpr FilterRow kBuildingHeight = value("地面からの最小の高さ", &P::building_min_height, " m", 0.1);
constexpr FilterRow kBuildingArea = value("最小の面積", &P::building_min_area, " m²", 1.0);
constexpr FilterRow kWireHeight = value("地面からの最小の高さ", &P::wire_min_height, " m", 0.1);
constexpr FilterRow kWireRadius = value("まわりを見る半径", &P::wire_look_radius, " m", 0.1);
constexpr FilterRow kWireLength = value("最小の長さ", &P::wire_min_length, " m", 0.5);

// The last three rows depend on chain_floating_last; kFloatingRows offers the same fields without
// that condition.
constexpr FilterRow kChainRows[] = {
    kGrid,
    kSlope,
    kWindow,
    kThreshold,
    kWallExtend,
    kWallElevation,
    kWallClass3,
    check("最後に、浮いた地面（木・屋根）を地面以外に戻す", &P::chain_floating_last),
    when(kTreeGap, &P::chain_floating_last),
    when(kRoofDiff, &P::chain_floating_last),
    when(kRoofArea, &P::chain_floating_last)};
constexpr FilterRow kRadiusNoiseRows[] = {value("半径", &P::noise_radius, " m", 0.05), kNoiseMin};
constexpr FilterRow kSorRows[] = {count("近傍の数 k", &P::sor_k, 2, 200),
                                  value("倍率", &P::sor_multiplier, "", 0.1)};
constexpr FilterRow kLowNoiseRows[] = {value("格子", &P::grid_size, " m", 0.5),
                                       value("しきい値", &P::low_noise_threshold, " m", 0.1)};
constexpr FilterRow kGridThinRows[] = {kGrid, keep_mode()};
constexpr FilterRow kSpacingRows[] = {value("間隔", &P::spacing, " m", 0.05),
                                      check("高さも考える", &P::spacing_3d)};
constexpr FilterRow kRatioRows[] = {ratio()};
// The two class lists are arrays of 256 bytes, not numbers, so set_row_value refuses their rows
// and sanitizing passes them by.
constexpr FilterRow kDuplicateRows[] = {
    label("チェックする分類（ここから重複を探す）"), classes(&P::dup_check_classes),
    label("比べる分類（この分類の点と同じ位置なら重複）"), classes(&P::dup_compare_classes)};
constexpr FilterRow kGroundRows[] = {kGrid, kSlope, kWindow, kThreshold};
constexpr FilterRow kFaceRows[] = {
    value("半径", &P::noise_radius, " m", 0.05), count("最低の点数", &P::face_min_count, 3, 1000),
    value("面の傾き(以上)", &P::face_angle, " 度", 1.0), value("厚み(以下)", &P::face_thickness, " m", 0.01)};
constexpr FilterRow kWallRows[] = {kWallExtend, kWallElevation, kWallClass3};
constexpr FilterRow kColourRows[] = {colour(), tolerance(),
                                     check("指定した色以外を印にする", &P::colour_invert)};
constexpr FilterRow kAutoRows[] = {value("ノイズ半径", &P::noise_radius, " m", 0.05), kNoiseMin,
                                   value("地表面の格子", &P::grid_size, " m", 0.1), kSlope, kThreshold};
constexpr FilterRow kFloatingRows[] = {kTreeGap, kRoofDiff, kRoofArea};
constexpr FilterRow kBandRows[] = {band("最小", &P::band_min), band("最大", &P::band_max)};
constexpr FilterRow kBuildingRows[] = {
    kBuildingHeight, value("面のなめらかさ（小さいほど厳しい）", &P::building_smoothness, " m", 0.01),
    kBuildingArea};
constexpr FilterRow kWireRows[] = {kWireHeight, kWireRadius, kWireLength};
constexpr FilterRow kFeatureRows[] = {label("建物"),
                                      kBuildingHeight,
                                      value("面のなめらかさ", &P::building_smoothness, " m", 0.01),
                                      kBuildingArea,
                                      label("電線"),
                                      kWireHeight,
                                      kWireRadius,
                                      kWireLength,
                                      label("植生（高さの境）"),
                                      value("草と中くらいの境", &P::veg_low_mid, " m", 0.1),
                                      value("中くらいと高いの境", &P::veg_mid_high, " m", 0.1)};

// Indexed by the numeric value of FilterKind, so the order must follow that enum. The {} at index
// 10 is a filter without rows. The spans refer to the constant tables above and copy nothing.
constexpr std::array<std::span<const FilterRow>, kFilterKindCount> kRowsByKind = {
    kChainRows,   kRadiusNoiseRows, kSorRows,       kLowNoiseRows, kGridThinRows,
    kSpacingRows, kRatioRows,       kDuplicateRows, kGroundRows,   kFaceRows,
    {},           kWallRows,        kColourRows,    kAutoRows,     kFloatingRows,
    kBandRows,    kBuildingRows,    kWireRows,      kFeatureRows};

bool whole_number_row(const FilterRow& row) {
  return row.kind == FilterRowKind::Count || row.kind == FilterRowKind::Check ||
         row.kind == FilterRowKind::KeepMode || row.kind == FilterRowKind::Tolerance;
}

// Label, class-list and colour rows have none of the three pointers, which keeps them out of
// clamping and storing.
bool has_number(const FilterRow& row) {
  return row.real || row.count || row.byte;
}

// Expects a clamped value: converting a double that the integer type cannot hold is undefined
// behaviour. The row helpers set at most one of the pointers, so one field is written.
void store(FilterParams& p, const FilterRow& row, double v) {
  if (row.real) p.*row.real = v;
  if (row.count) p.*row.count = static_cast<uint64_t>(v);
  if (row.byte) p.*row.byte = static_cast<uint8_t>(v);
}

}  // namespace

// A kind whose number lies past the table gets an empty list instead of a read out of range.
std::span<const FilterRow> filter_param_rows(FilterKind kind) {
  const auto k = static_cast<size_t>(kind);
  return k < kRowsByKind.size() ? kRowsByKind[k] : std::span<const FilterRow>{};
}

bool row_enabled(const FilterRow& row, const FilterParams& params) {
  return !row.enabled_by || params.*row.enabled_by != 0;
}

// A row without a number also gives 0, so the result alone does not tell it from a stored 0.
double row_value(const FilterRow& row, const FilterParams& params) {
  if (row.real) return params.*row.real;
  if (row.count) return static_cast<double>(params.*row.count);
  if (row.byte) return params.*row.byte;
  return 0;
}

// Non-finite input is refused first, because NaN passes through std::clamp unchanged. For the
// sor_k row (2 to 200), 1.5 gives 2, 7.9 gives 7 and 250 gives 200. The floor comes last and stays
// in range because the limits of whole-number rows are whole.
std::optional<double> clamp_row_value(const FilterRow& row, double value) {
  if (!has_number(row) || !std::isfinite(value)) return std::nullopt;
  const double v = std::clamp(value, row.min, row.max);
  return whole_number_row(row) ? std::floor(v) : v;
}

// False means that nothing was changed: the row is switched off, has no number, or the input is
// not finite. A number out of range is clamped and still counts as a success.
bool set_row_value(FilterParams& params, const FilterRow& row, double value) {
  if (!row_enabled(row, params)) return false;
  const auto v = clamp_row_value(row, value);
  if (!v) return false;
  store(params, row, *v);
  return true;
}

// Walks the rows of all filters, also those switched off, so a bad value hidden behind a flag is
// caught too. NaN or infinity becomes the default, while a noise_min_count of 0 becomes 1, the
// nearest limit. Fields without a number row are copied unchanged. A field with several rows
// passes through each in turn, starting from the value stored so far.
FilterParams sanitized_filter_params(const FilterParams& params) {
  const FilterParams defaults;
  FilterParams out = params;
  for (const std::span<const FilterRow> rows : kRowsByKind)
    for (const FilterRow& row : rows) {
      if (!has_number(row)) continue;
      const double v = row_value(row, out);
      store(out, row, clamp_row_value(row, v).value_or(row_value(row, defaults)));
    }
  return out;
}

const char* filter_target_caption(bool range_drawn) {
  return range_drawn ? kFilterTargetRangeText : kFilterTargetAllText;
}

std::string filter_running_label(FilterKind running) {
  return std::string(kFilterRunningPrefix) + filter_tool_titles(running).title;
}

// With less space than the reserve the difference is negative, and the minimum height is returned
// even though it may not fit.
float filter_rows_height(float available) {
  return std::max(available - kFilterRowsReservedHeight, kFilterRowsMinHeight);
}

// A code past the table still gets an entry, with an empty name, and the order of class_counts is
// kept.
std::vector<std::pair<uint8_t, std::string>> duplicate_class_checks(
    std::span<const std::pair<uint8_t, uint64_t>> class_counts, const ClassTable& table) {
  std::vector<std::pair<uint8_t, std::string>> out;
  for (const auto& [code, n] : class_counts)
    out.emplace_back(code, code < table.size() ? table[code].name : "");
  return out;
}

}  // namespace zelphar
