/*
 * Computes point densities over the shown classes and the current range, keeps them as a list of
 * results, and writes the selected one as a CSV report. A run appends its result and selects it;
 * deletion keeps the selection on a valid entry. Saving goes from the file choice to the report
 * text to the writer, and failures end up in the analysis message.
 */
#include "commands/density_commands.h"

#include <algorithm>

#include "commands/file_choice.h"
#include "commands/landxml_commands.h"
#include "commands/range_region.h"
#include "commands/tin_commands.h"
#include "jobs/save_errors.h"
#include "state/app_state.h"
#include "state/result_texts.h"
#include "zelphar/density.h"
#include "zelphar/text_format.h"
#include "zelphar/utf8.h"

namespace zelphar {
namespace {

// Shown classes take part; codes beyond the table count as shown.
ClassMask shown_class_flags(const ClassTable& table) {
  ClassMask flags;
  flags.fill(1);
  for (size_t c = 0; c < table.size() && c < flags.size(); ++c) flags[c] = table[c].visible ? 1 : 0;
  return flags;
}

// The search resumes after the inserted text, so a replacement that contains `from` is not
// replaced again. `from` must not be empty, or the loop would not end.
std::string replace_all(std::string text, const std::string& from, const std::string& to) {
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return text;
}

}  // namespace

void run_point_density(AppState& app) {
  WorkState& w = app.work;
  if (!w.cloud) return;
  const DensityTab& tab = app.tabs.of<DensityTab>();
  const std::optional<Region> region = range_region(app.tabs.of<ClipTab>(), w.cloud->origin.z);
  Result<DensityGrid> grid = density_grid(w.cloud->positions, w.cloud->classes,
                                          shown_class_flags(w.class_table), region, tab.cell, no_progress());
  // A failed run leaves the earlier results and the selection untouched.
  if (!grid) {
    app.messages.analysis_message = kFailedPrefix + error_text(grid);
    return;
  }
  app.messages.analysis_message.clear();
  DensityEntry entry;
  // The statistics read the grid before the next line moves it away. Target and region are stored
  // with the result, so a later report uses the values of this run even if the tabs have changed.
  entry.stats = density_stats(*grid, tab.target, region);
  entry.result = DensityResult{std::move(*grid), tab.target, region};
  for (DensityEntry& e : w.density_results) e.visible = false;
  entry.name = format_text("{}{}", kDensityNamePrefix, w.density_results.size() + 1);
  w.density_results.push_back(std::move(entry));
  app.tabs.of<DensityTab>().selected = w.density_results.size() - 1;
}

void delete_density_result(AppState& app, size_t index) {
  std::vector<DensityEntry>& results = app.work.density_results;
  if (index >= results.size()) return;
  results.erase(results.begin() + static_cast<ptrdiff_t>(index));
  size_t& selected = app.tabs.of<DensityTab>().selected;
  // Keeps the same entry selected when an earlier one goes: with 2 selected, deleting 0 makes it
  // 1. Deleting the selected last of four entries moves the selection from 3 to 2, and an empty
  // list gives 0.
  if (index < selected) --selected;
  selected = std::min(selected, results.empty() ? size_t{0} : results.size() - 1);
}

// The index must be valid, as `at` throws otherwise. Without a cloud the origin is zero.
std::string density_report_text(const AppState& app, size_t index) {
  const DensityEntry& e = app.work.density_results.at(index);
  const Vec3d origin = app.work.cloud ? app.work.cloud->origin : Vec3d{};
  std::string text =
      density_csv(e.result.grid, origin, e.result.target_density, e.result.region, cloud_north_is_x(app));
  text += "\r\n";
  // Summary lines of the form "label: value" become "label,value", so they fall into two columns.
  for (const std::string& line : density_summary_text(e.stats, e.result.grid.cell))
    text += replace_all(line, ": ", ",") + "\r\n";
  return text;
}

void save_density_csv(AppState& app, UpdateServices& s) {
  if (app.tabs.of<DensityTab>().selected >= app.work.density_results.size() || !s.choose_file) return;
  if (const auto path = choose_csv_destination(app, s, kDensityReportName)) save_density_csv_to(app, *path);
}

void save_density_csv_to(AppState& app, const std::string& path) {
  const size_t index = app.tabs.of<DensityTab>().selected;
  // Checked again because this function can be called with a path directly, without the check made
  // before the file dialog.
  if (index >= app.work.density_results.size()) return;
  // The writer refuses an existing name like every other export: a file the user chose
  // is never replaced.
  const Status written = write_density_report(utf8_path(path), density_report_text(app, index));
  app.messages.analysis_message = written ? "保存しました: " + path : save_error_text(written.err().text);
}

}  // namespace zelphar
