/*
 * Turns the picks of the measuring page into values, edits the stored measurements and writes them
 * out as CSV. Distances and the other kinds are kept apart throughout: kind 0 goes through
 * measure_two_points and its own list, while kinds 1 to 3 go through measured_shape and share a
 * second list. The report is built as one string from both lists and only then written.
 */
#include "commands/measurement_commands.h"

#include <cstddef>

#include "commands/file_choice.h"
#include "commands/landxml_commands.h"
#include "commands/view_commands.h"
#include "state/app_lists.h"
#include "state/app_state.h"
#include "state/result_texts.h"
#include "view/view_coords.h"
#include "zelphar/safe_publish.h"
#include "zelphar/text_format.h"
#include "zelphar/utf8.h"

namespace zelphar {
namespace {

constexpr size_t kAnglePicks = 3;

// Without a cloud a null pointer is passed on. The result's cut_short flag tells that not every
// pick could be turned into a point.
PickedWorld picks_in_world(const AppState& app) {
  const PointCloud* cloud = app.work.cloud ? &*app.work.cloud : nullptr;
  return next_picked_point_world(cloud, view_origin_of(app), app.tabs.of<MeasureTab>().picks);
}

// Kind 0 matches none of these, so measured_shape gives nothing for a distance. An angle needs
// exactly three picks; length and area have only a lower bound.
bool shape_count_fits(uint8_t kind, size_t n) {
  return (kind == 1 && n == kAnglePicks) || (kind == 2 && n >= 2) || (kind == 3 && n >= 3);
}

// Gives three CSV fields at once: x 10, y 20, z 3 becomes "20.000,10.000,3.000" with north first,
// and "10.000,20.000,3.000" otherwise.
std::string plan_pair(const Vec3d& p, bool north_first) {
  return format_text("{},{},{}", fixed(north_first ? p.y : p.x, 3), fixed(north_first ? p.x : p.y, 3),
                     fixed(p.z, 3));
}

template <class List>
void erase_at(List& list, size_t index) {
  if (index < list.size()) list.erase(list.begin() + static_cast<std::ptrdiff_t>(index));
}

}  // namespace

std::optional<MeasureRow> measure_two_points(const AppState& app) {
  const MeasureTab& m = app.tabs.of<MeasureTab>();
  if (m.measure_kind != 0 || m.picks.size() < 2) return std::nullopt;
  const PointCloud* cloud = app.work.cloud ? &*app.work.cloud : nullptr;
  const std::vector<Vec3d> p = picked_points_world(cloud, view_origin_of(app), std::span(m.picks).first(2));
  // Fewer than two points come back when a pick is not in the cloud; p[1] below relies on this
  // check.
  if (p.size() < 2) return std::nullopt;
  return measure_row(p[0], p[1]);
}

std::optional<std::vector<Vec3d>> measured_shape(const AppState& app) {
  const uint8_t kind = app.tabs.of<MeasureTab>().measure_kind;
  if (!shape_count_fits(kind, app.tabs.of<MeasureTab>().picks.size())) return std::nullopt;
  PickedWorld picked = picks_in_world(app);
  // A partial list is refused as a whole: an area of four picks with one missing would otherwise
  // be measured as a triangle.
  if (picked.cut_short) return std::nullopt;
  return std::move(picked.points);
}

bool measurement_to_show(const AppState& app) {
  return measure_two_points(app) || measured_shape(app) || !app.work.two_point_measurements.empty() ||
         !app.work.measurements.empty();
}

void switch_measure_tool(AppState& app, uint8_t kind) {
  MeasureTab& m = app.tabs.of<MeasureTab>();
  // Read before anything below changes the mode or the kind. Pressing the button of another kind
  // while measuring therefore counts as a switch, not as turning off.
  const bool was_on = m.measure_pick_mode && m.measure_kind == kind;
  m.measure_window_open = true;
  if (was_on) {
    stop_measuring(app);
    // Set after stopping, so the page stays on the kind whose button was pressed.
    m.measure_kind = kind;
    return;
  }
  start_measuring(app, kind);
  choose_clip_shape(app, ClipShape::None);
}

void set_measurement_visible(AppState& app, const SetMeasurementVisible& c) {
  WorkState& w = app.work;
  // The distance flag selects the list. The same index can be valid in both, so exactly one of
  // them may be touched.
  if (c.distance && c.index < w.two_point_measurements.size())
    w.two_point_measurements[c.index].visible = c.visible;
  if (!c.distance && c.index < w.measurements.size()) w.measurements[c.index].visible = c.visible;
}

void delete_measurement(AppState& app, const DeleteMeasurement& c) {
  if (c.distance) {
    erase_at(app.work.two_point_measurements, c.index);
  } else {
    erase_at(app.work.measurements, c.index);
  }
}

const char* measurement_kind_name(uint8_t kind) {
  return kind == 1 ? "角度" : kind == 2 ? "長さ" : "面積";
}

std::string measurement_report(std::span<const TwoPointRecord> distances,
                               std::span<const MeasurementRecord> shapes, bool north_first) {
  // The UTF-8 byte-order mark lets spreadsheet programs recognise the encoding of the Japanese
  // headings.
  std::string out = "\xEF\xBB\xBF";
  // The headings stay X then Y in either axis order, since plan_pair swaps the values instead. The
  // twelve columns here match the eight placeholders of a row, as each plan_pair fills three.
  out += format_text(
      "番号,点1 {},点1 {},点1 標高,点2 {},点2 {},点2 標高,距離(m),水平距離(m),高低差(m),勾配(%),勾配(度)\r\n",
      "X", "Y", "X", "Y");
  for (size_t i = 0; i < distances.size(); ++i) {
    const TwoPointRecord& d = distances[i];
    const SegmentMeasure s = measure_segment(d.from, d.to);
    // Without a valid percentage that field stays empty but keeps its comma, so the degrees remain
    // in the last column.
    out += format_text("{},{},{},{},{},{},{},{}\r\n", i + 1, plan_pair(d.from, north_first),
                       plan_pair(d.to, north_first), fixed(s.distance_3d, 3), fixed(s.horizontal, 3),
                       fixed(s.height_diff, 3), s.slope_valid ? fixed(s.slope_percent, 3) : std::string(),
                       fixed(s.slope_degrees, 3));
  }
  if (shapes.empty()) return out;
  out += "\r\n番号,種類,結果,点の座標（順に）\r\n";
  for (size_t i = 0; i < shapes.size(); ++i) {
    const MeasurementRecord& m = shapes[i];
    std::string points;
    for (const std::string& row : measurement_rows(m.points, north_first)) {
      if (!points.empty()) points += ' ';
      points += row;
    }
    // The quotes keep commas inside the value or the coordinates from splitting the column.
    // Numbering starts again at 1 in this table.
    out += format_text("{},{},\"{}\",\"{}\"\r\n", i + 1, measurement_kind_name(m.kind),
                       measurement_value_text(static_cast<MeasurementKind>(m.kind), m.points), points);
  }
  return out;
}

void save_measurement_report(AppState& app, UpdateServices& s) {
  if (app.work.two_point_measurements.empty() && app.work.measurements.empty()) return;
  if (const auto path = choose_csv_destination(app, s, kMeasurementReportName))
    save_measurement_report_to(app, *path);
}

void save_measurement_report_to(AppState& app, const std::string& path) {
  const std::string text =
      measurement_report(app.work.two_point_measurements, app.work.measurements, cloud_north_is_x(app));
  // A new file in one step, as every export: a file already at the chosen name stays as
  // it was, and a failed write leaves nothing half written.
  const Status written =
      write_new_file(utf8_path(path), {.temp_extension = "csv", .exists_text = kNewFileExistsText}, text);
  app.messages.operation_message =
      written ? "保存しました: " + path : "保存できませんでした: " + written.err().text;
}

}  // namespace zelphar
