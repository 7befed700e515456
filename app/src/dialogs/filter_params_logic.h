#pragma once
// The filter window without drawing: the parameter rows of every tool (label, unit, drag
// step, limits, the checkbox a row waits for) as data the panel draws from, the checks
// every edit goes through, and the window's fixed texts.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "zelphar/class_table.h"
#include "zelphar/filter.h"

namespace zelphar {

inline constexpr const char* kFilterTargetAllText = "対象: 見えている全部の点";
inline constexpr const char* kFilterTargetRangeText = "対象: 範囲の中の、見えている点";
inline constexpr const char* kRunFilterLabel = "フィルタを実行";
inline constexpr const char* kInvalidPointsToggleLabel = "無効点…";
inline constexpr const char* kFilterRunningPrefix = "計算中: ";
inline constexpr const char* kFilterStopLabel = "中断";
inline constexpr const char* kFilterRangeRefusedText = "範囲の指定が正しくないため、始められませんでした";

inline constexpr double kValueRowMin = 0.001, kValueRowMax = 100000;
inline constexpr double kBandRowMin = -100, kBandRowMax = 1000;
inline constexpr float kFilterRowsReservedHeight = 330, kFilterRowsMinHeight = 120;

enum class FilterRowKind : uint8_t {
  Value,        // a draggable real number with unit and step
  Count,        // a draggable whole number
  Check,        // a checkbox
  Label,        // a line of text
  KeepMode,     // four radio buttons: 最高, 最低, 中央値, 最頻値
  Ratio,        // a slider
  Colour,       // a colour button (opaque)
  Tolerance,    // a whole-number slider
  ClassChecks,  // one checkbox per class with points
};

struct FilterRow {
  FilterRowKind kind = FilterRowKind::Label;
  const char* label = "";
  const char* unit = "";
  double step = 0;
  double min = 0, max = 0;
  double FilterParams::*real = nullptr;                       // Value, Ratio
  uint64_t FilterParams::*count = nullptr;                    // Count
  uint8_t FilterParams::*byte = nullptr;                      // Check, KeepMode, Tolerance
  std::array<uint8_t, 256> FilterParams::*classes = nullptr;  // ClassChecks
  uint8_t FilterParams::*enabled_by = nullptr;                // shown always, editable while on
};

inline constexpr std::array<const char*, 4> kGridKeepModeLabels = {"最高", "最低", "中央値", "最頻値"};

// The rows of a tool in panel order; the chain kinds and kind 10 included.
std::span<const FilterRow> filter_param_rows(FilterKind kind);

bool row_enabled(const FilterRow& row, const FilterParams& params);
// The value shown by a Value, Count, Ratio, Tolerance, KeepMode or Check row.
double row_value(const FilterRow& row, const FilterParams& params);
// The value the row would store: within its limits, whole for whole-number rows; none for
// a value that is not finite or a row without a number.
std::optional<double> clamp_row_value(const FilterRow& row, double value);
// Stores a clamped value; false (nothing changed) when refused or the row is disabled.
bool set_row_value(FilterParams& params, const FilterRow& row, double value);

// Every field the rows edit brought within its rows' limits; a field that is not finite
// takes its default. For settings from outside (a self-test, a restored work file).
FilterParams sanitized_filter_params(const FilterParams& params);

const char* filter_target_caption(bool range_drawn);
std::string filter_running_label(FilterKind running);
// The height of the rows' scroll area within the window's available height.
float filter_rows_height(float available);
// The duplicate tool's checkboxes: each class with points, in list order, labelled with
// its name (empty beyond the table).
std::vector<std::pair<uint8_t, std::string>> duplicate_class_checks(
    std::span<const std::pair<uint8_t, uint64_t>> class_counts, const ClassTable& table);

}  // namespace zelphar
