#pragma once
// The density windows' rules and texts: 点密度作成 and 点密度の結果.

#include <cstddef>
#include <string>
#include <vector>

#include "state/work_state.h"

namespace zelphar {

struct AppState;

inline constexpr double kDensityCellMin = 0.01, kDensityCellMax = 1000;
inline constexpr double kDensityTargetMax = 100'000;
// Beyond this many columns or rows the view draws blocks of cells.
inline constexpr uint32_t kDensityDisplayCells = 2048;
inline constexpr const char* kCoarseDensityText =
    "マスが多いので、画面ではまとめて描いています（薄いマスの色を優先）";

// A cell size: "0.25 m", or "25 cm" (rounded to two decimals) in centimetres.
std::string density_cell_text(double cell, bool lengths_in_cm);
// "点密度1　格子: 25 cm / 基準: 100 点/㎡"
std::string density_heading(const DensityEntry& entry, bool lengths_in_cm);
// The summary and the densities.
std::vector<std::string> density_figure_lines(const DensityEntry& entry);
bool density_drawn_coarse(const DensityEntry& entry);

// After 実行 of 点密度作成: a new result closes it and opens 点密度の結果.
void show_density_result_if_new(AppState& app, size_t results_before);

}  // namespace zelphar
