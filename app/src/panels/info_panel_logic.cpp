/*
 * Turns job counters, cloud facts and the picked point into the text of the information column.
 * The functions keep no state and work from their arguments, so a caller can ask again on each
 * redraw. A picked point takes two steps: picked_point_text resolves the selected index to
 * coordinates and a class name, then picked_point_lines and picked_point_copy format that result,
 * both to three decimals.
 */
#include "panels/info_panel_logic.h"

#include <algorithm>
#include <cmath>

#include "state/app_state.h"
#include "zelphar/text_format.h"

namespace zelphar {
namespace {

constexpr double kReadableShare = 0.85;  // of the available memory a load may fill
constexpr uint64_t kBytesPerPoint = 20;  // what one loaded point costs
constexpr double kGigabyte = 1e9, kHundredMillion = 1e8;

}  // namespace

// Minutes are not carried into hours: 3725 gives 62分5秒.
std::string duration_text(uint64_t seconds) {
  if (seconds < 60) return format_text("{}秒", seconds);
  return format_text("{}分{}秒", seconds / 60, seconds % 60);
}

std::optional<std::string> load_time_line(uint64_t done, uint64_t total, double elapsed_seconds) {
  if (done == 0 || total == 0) return std::nullopt;
  // A negative double converted to uint64_t below would be undefined behaviour.
  const double elapsed = std::max(0.0, elapsed_seconds);
  // Takes the average rate so far for the rest: 25 of 100 points in 10 s leaves 75 * 10 / 25 = 30
  // s. The done >= total test comes first because the unsigned subtraction would wrap.
  const double left =
      done >= total ? 0.0 : static_cast<double>(total - done) * elapsed / static_cast<double>(done);
  return format_text("経過 {} / 残り約 {}（{} / {} 点）", duration_text(static_cast<uint64_t>(elapsed)),
                     duration_text(static_cast<uint64_t>(left)), done, total);
}

float progress_part(uint64_t done, uint64_t total) {
  if (total == 0) return 0.0f;
  return static_cast<float>(std::min(1.0, static_cast<double>(done) / static_cast<double>(total)));
}

std::string export_progress_line(uint64_t class_index, uint64_t class_count) {
  return format_text("書き出し中…（{} / {} 分類め）", class_index + 1, class_count);
}

std::string path_file_name(const std::string& path) {
  // Either separator ends a directory, so C:\data/a.las gives a.las, and a path ending in a
  // separator gives an empty name.
  const size_t slash = path.find_last_of("/\\");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::vector<std::string> cloud_summary_lines(const CloudInfo& c) {
  return {format_text("ファイル: {}", c.file_name),
          format_text("LAS {} / 点の形式 {}", c.las_version, unsigned{c.point_format}),
          format_text("全点数: {}", c.point_total),
          format_text("表示点数: {}", c.points_shown),
          format_text("範囲: {} × {} × {} m", fixed(c.extent_x, 1), fixed(c.extent_y, 1),
                      fixed(c.height_range, 1)),
          format_text("読み込み: {} 秒", fixed(c.load_seconds, 1))};
}

std::vector<std::string> no_summary_lines(const AppState& app) {
  if (app.work.cloud && !app.work.cloud_info) return {kTestCloudLine, kOpenCloudLine};
  return {kOpenCloudLine};
}

std::optional<PickedPointText> picked_point_text(const AppState& app) {
  const std::optional<uint32_t>& id = app.view.selected_point;
  const std::optional<PointCloud>& cloud = app.work.cloud;
  // The selection is a bare index that may not fit the present cloud, so it is checked before use.
  if (!id || !cloud || *id >= cloud->positions.size()) return std::nullopt;
  const Vec3f& p = cloud->positions[*id];
  const double wx = app.view.cloud_origin[0] + static_cast<double>(p.x);
  const double wy = app.view.cloud_origin[1] + static_cast<double>(p.y);
  const bool survey = app.view.camera.survey_axes != 0;
  // A point beyond the end of classes counts as class 0.
  const uint8_t code = *id < cloud->classes.size() ? cloud->classes[*id] : 0;
  const ClassTable& table = app.work.class_table;
  // Survey axes swap the two horizontal values: world (10, 20) is shown as X 20, Y 10. A code past
  // the table's end leaves the class name empty.
  return PickedPointText{survey ? wy : wx, survey ? wx : wy,
                         static_cast<double>(p.z) + app.view.display_z_offset,
                         code < table.size() ? table[code].name : std::string()};
}

std::vector<std::string> picked_point_lines(const PickedPointText& p) {
  return {format_text("{}: {}", "X", fixed(p.x, 3)), format_text("{}: {}", "Y", fixed(p.y, 3)),
          format_text("Z: {}", fixed(p.z, 3)), format_text("分類: {}", p.class_name)};
}

std::string picked_point_copy(const PickedPointText& p, bool with_names) {
  if (!with_names)
    return format_text("{}\t{}\t{}\t{}", fixed(p.x, 3), fixed(p.y, 3), fixed(p.z, 3), p.class_name);
  return format_text("{}\t{}\n{}\t{}\nZ\t{}\n分類\t{}", "X", fixed(p.x, 3), "Y", fixed(p.y, 3), fixed(p.z, 3),
                     p.class_name);
}

std::vector<std::string> memory_lines(uint64_t total, uint64_t available) {
  // With 16 GB available, 85 % is 13.6 GB; at 20 bytes a point that is 680 million points, written
  // as 6.8 億.
  const uint64_t readable =
      static_cast<uint64_t>(std::floor(static_cast<double>(available) * kReadableShare));
  return {format_text("このPCのメモリ: {} GB（いま使える約 {} GB）",
                      fixed(static_cast<double>(total) / kGigabyte, 0),
                      fixed(static_cast<double>(available) / kGigabyte, 1)),
          format_text("読める点群の目安: 約 {} 億点",
                      fixed(static_cast<double>(readable / kBytesPerPoint) / kHundredMillion, 1))};
}

}  // namespace zelphar
