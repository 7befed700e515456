#pragma once
// The texts of the measurement window 計測: the measurement in progress, the rows of the
// registered ones, and the width of its scroll area.

#include <cstddef>
#include <string>
#include <vector>

#include "state/measurement_records.h"

namespace zelphar {

struct AppState;

inline constexpr float kMeasureWindowWidth = 300;
inline constexpr const char* kSaveMeasurementsLabel = "計測値をCSVに保存…";

// Distance, horizontal distance, height difference, slope and both points of a two-point
// measurement; or "{kind}: {value}" of an angle, length or area; else nothing.
std::vector<std::string> measurement_progress_lines(const AppState& app);

std::string measurement_row_label(const MeasurementRecord& m, size_t index);  // "{kind}{n}: {value}"
std::string distance_row_label(const TwoPointRecord& m, size_t index);        // "計測{n}: {:.3} m"

// The scroll area takes what its rows want, at most the screen width minus 300 points
// but never less than 120.
float measurement_scroll_width(float wanted, float screen_width);

// Whether the window shows: something to show, its flag, and the 計測 page or measuring on.
bool measurement_window_shown(const AppState& app);

}  // namespace zelphar
