#pragma once
// The measuring tools of the 計測 page and the measurement window: the live two-point
// value, the shape a registration would store, the tool switch, the list's rows and the
// report 計測値.csv, written as a new file (an existing one is never replaced).

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "commands/command.h"
#include "shell/update_services.h"
#include "state/measurement_records.h"
#include "state/record_lists.h"

namespace zelphar {

struct AppState;

inline constexpr const char* kMeasurementReportName = "計測値.csv";

// The first two picks of a distance measurement, when both are points of the cloud.
std::optional<MeasureRow> measure_two_points(const AppState& app);
// The picks of an angle (exactly 3), length (2 or more) or area (3 or more) in world
// coordinates; none when the count does not fit the kind or a pick is not in the cloud.
std::optional<std::vector<Vec3d>> measured_shape(const AppState& app);
// Whether the measurement window has anything to show.
bool measurement_to_show(const AppState& app);

// A tool button of the page: the active tool switches measuring off, another switches it
// on (ending the range tool); either way the picks go and the window opens.
void switch_measure_tool(AppState& app, uint8_t kind);

// A row's check box and ×; an index past the list does nothing.
void set_measurement_visible(AppState& app, const SetMeasurementVisible& c);
void delete_measurement(AppState& app, const DeleteMeasurement& c);

// "角度", "長さ", anything else "面積".
const char* measurement_kind_name(uint8_t kind);

// The whole report: byte-order mark, the distance table, and after a blank line the table
// of angles, lengths and areas when there are any. `north_first`: X columns hold world y.
std::string measurement_report(std::span<const TwoPointRecord> distances,
                               std::span<const MeasurementRecord> shapes, bool north_first);

// 計測値をCSVに保存…: the save dialog, then the report as a new file.
void save_measurement_report(AppState& app, UpdateServices& services);
void save_measurement_report_to(AppState& app, const std::string& path);

}  // namespace zelphar
