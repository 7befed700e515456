/*
 * Builds the measurement window's texts and decides its width and whether it shows. The
 * measurement in progress is worked out from the app state on each call, while registered records
 * are passed in with their index. Values come from the shared measuring functions, so the code
 * here only chooses and formats them.
 */
#include "dialogs/measurement_window_logic.h"

#include <algorithm>

#include "commands/landxml_commands.h"
#include "commands/measurement_commands.h"
#include "state/app_state.h"
#include "state/result_texts.h"
#include "zelphar/text_format.h"

namespace zelphar {
namespace {

// The labels are always X then Y; in survey order X is the north coordinate.
std::string point_line(const char* name, const Vec3d& p, bool north_first) {
  // For x = 10 and y = 20, survey order gives "X 20.000" and "Y 10.000"; otherwise the two stay as
  // stored.
  return format_text("{}: {} {}　{} {}　Z {}", name, "X", fixed(north_first ? p.y : p.x, 3), "Y",
                     fixed(north_first ? p.x : p.y, 3), fixed(p.z, 3));
}

}  // namespace

std::vector<std::string> measurement_progress_lines(const AppState& app) {
  const uint8_t kind = app.tabs.of<MeasureTab>().measure_kind;
  // Kind 0 is the two-point measurement with its six lines; the other kinds give a single line.
  // Either gives an empty list while there is nothing to measure.
  if (kind == 0) {
    const std::optional<MeasureRow> m = measure_two_points(app);
    if (!m) return {};
    const SegmentMeasure& v = m->values;
    const bool north_first = cloud_north_is_x(app);
    // The slope line stays in the list with a dash when no slope can be given, so the number of
    // lines does not jump.
    return {format_text("距離: {} m", fixed(v.distance_3d, 3)),
            format_text("水平距離: {} m", fixed(v.horizontal, 3)),
            format_text("高低差: {} m", fixed(v.height_diff, 3)),
            v.slope_valid
                ? format_text("勾配: {} %（{}°）", fixed(v.slope_percent, 2), fixed(v.slope_degrees, 2))
                : std::string("勾配: －"),
            point_line("点1", m->a, north_first),
            point_line("点2", m->b, north_first)};
  }
  const std::optional<std::vector<Vec3d>> shape = measured_shape(app);
  if (!shape) return {};
  return {format_text("{}: {}", measurement_kind_name(kind),
                      measurement_value_text(static_cast<MeasurementKind>(kind), *shape))};
}

std::string measurement_row_label(const MeasurementRecord& m, size_t index) {
  // Numbers shown to the user start at 1, while the index starts at 0.
  return format_text("{}{}: {}", measurement_kind_name(m.kind), index + 1,
                     measurement_value_text(static_cast<MeasurementKind>(m.kind), m.points));
}

std::string distance_row_label(const TwoPointRecord& m, size_t index) {
  return format_text("計測{}: {} m", index + 1, fixed(measure_segment(m.from, m.to).distance_3d, 3));
}

float measurement_scroll_width(float wanted, float screen_width) {
  // On a screen 1920 wide the limit is 1620; at 400 it would be 100, so 120 applies instead.
  return std::min(wanted, std::max(screen_width - 300.0f, 120.0f));
}

bool measurement_window_shown(const AppState& app) {
  const MeasureTab& m = app.tabs.of<MeasureTab>();
  // Pick mode keeps the window up when another tab is chosen.
  return m.measure_window_open && (app.tabs.current == ToolTab::Measure || m.measure_pick_mode) &&
         measurement_to_show(app);
}

}  // namespace zelphar
