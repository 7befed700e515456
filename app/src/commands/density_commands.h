#pragma once
// 実行 of 点密度作成, and CSV保存… of 点密度の結果.

#include <string>
#include <vector>

#include "shell/update_services.h"
#include "zelphar/density_records.h"

namespace zelphar {

struct AppState;

inline constexpr const char* kDensityNamePrefix = "点密度";
inline constexpr const char* kDensityReportName = "点密度.csv";

// A density grid of the shown points (in the drawn range when there is one) as a new
// result, which becomes the only one shown.
void run_point_density(AppState& app);
// The selected result's report into a new file the user chooses.
void save_density_csv(AppState& app, UpdateServices& services);
void save_density_csv_to(AppState& app, const std::string& path);

// Removes a result; the selection stays on the same result where it can.
void delete_density_result(AppState& app, size_t index);

// The report: the cell lines, an empty line, then the summary with "," for ": ".
std::string density_report_text(const AppState& app, size_t result);

}  // namespace zelphar
