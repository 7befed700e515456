/*
 * Words the cell size, heading and figures of a density result, and decides when its window
 * replaces the creation window. The texts depend only on the values passed in; the window switch
 * changes two flags of the density tab.
 */
#include "dialogs/density_windows_logic.h"

#include <cmath>

#include "commands/density_commands.h"
#include "state/app_state.h"
#include "state/result_texts.h"
#include "zelphar/text_format.h"

namespace zelphar {
namespace {

// Two decimals without trailing zeros.
std::string short_decimal(double v) {
  // Two decimals guarantee a point, where the loop stops: "100.00" becomes "100." and then "100",
  // keeping the zeros of the whole part.
  std::string s = fixed(std::round(v * 100.0) / 100.0, 2);
  while (s.ends_with('0')) s.pop_back();
  if (s.ends_with('.')) s.pop_back();
  return s;
}

}  // namespace

std::string density_cell_text(double cell, bool cm) {
  return cm ? short_decimal(cell * 100.0) + " cm" : fixed(cell, 2) + " m";
}

std::string density_heading(const DensityEntry& e, bool cm) {
  const std::string size = density_cell_text(e.result.grid.cell, cm);
  return e.name + "　格子: " + size + " / 基準: " + shortest(e.result.target_density) + " 点/㎡";
}

bool density_drawn_coarse(const DensityEntry& e) {
  return e.result.grid.ncols > kDensityDisplayCells || e.result.grid.nrows > kDensityDisplayCells;
}

std::vector<std::string> density_figure_lines(const DensityEntry& e) {
  const std::array<std::string, 5> summary = density_summary_text(e.stats, e.result.grid.cell);
  std::vector<std::string> lines(summary.begin(), summary.end());
  lines.push_back("点密度 最小 " + fixed(e.stats.min_density, 2) + " / 平均 " +
                  fixed(e.stats.mean_density, 2));
  lines.push_back("点密度 最大 " + fixed(e.stats.max_density, 2) + " 点/㎡");
  return lines;
}

// `before` is the number of results ahead of the run. If it has not grown, the creation window
// stays open, where a failure message can be read.
void show_density_result_if_new(AppState& app, size_t before) {
  DensityTab& tab = app.tabs.of<DensityTab>();
  if (!tab.create_window || app.work.density_results.size() <= before) return;
  tab.create_window = false;
  tab.result_window = true;
}

}  // namespace zelphar
