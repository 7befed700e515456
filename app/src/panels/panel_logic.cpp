#include "panels/panel_logic.h"

#include <algorithm>
#include <charconv>
#include <filesystem>

#include "state/app_state.h"
#include "zelphar/class_table.h"
#include "zelphar/text_format.h"
#include "zelphar/utf8.h"

namespace zelphar {
namespace {

bool is_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

}  // namespace

std::string notice_bar_text(const std::string& status_text, const std::string& tool_message) {
  std::string s = status_text + " " + tool_message;
  size_t a = 0, b = s.size();
  while (a < b && is_space(s[a])) ++a;
  while (b > a && is_space(s[b - 1])) --b;
  return s.substr(a, b - a);
}

bool notice_bar_shown(const AppState& app) {
  return !app.view.right_column_visible &&
         (!app.messages.status_text.empty() || !app.messages.tool_message.empty());
}

bool right_column_shown(const AppState& app) {
  return app.view.right_column_visible || app.jobs.load || app.jobs.save || app.jobs.export_files;
}

StatusBarTexts status_bar_texts(const AppState& app) {
  StatusBarTexts t;
  const WorkState& w = app.work;
  if (!w.cloud_info) {
    t.counts = kNoCloudStatusText;
  } else {
    t.counts = format_text("全 {} 点（表示 {}）", w.cloud_info->point_total, w.cloud_info->points_shown);
    if (w.thinned_on_load)
      t.thinning = format_text("間引いて読込（{}個に1個）。作業保存（.tqk）だけ可", w.load_thin_step);
  }
  const uint8_t zone = app.session.plane_zone;
  t.zone = zone != 0 ? format_text("平面直角座標 第{}系", unsigned{zone}) : "指定しない";
  return t;
}

const char* tool_hint_text(const AppState& app) {
  // The hints of the range, measuring and drawing tools arrive with those tools.
  return app.view.view_locked ? kLockedMouseHintText : kMouseHintText;
}

std::string cursor_readout_text(const AppState& app) {
  const ViewState& v = app.view;
  const std::optional<uint32_t> point = v.hovered_point ? v.hovered_point : v.selected_point;
  const std::optional<PointCloud>& cloud = app.work.cloud;
  if (!point || !cloud || *point >= cloud->positions.size()) return tool_hint_text(app);
  const Vec3f& p = cloud->positions[*point];
  const double x = v.cloud_origin[0] + static_cast<double>(p.x);
  const double y = v.cloud_origin[1] + static_cast<double>(p.y);
  const double z = static_cast<double>(p.z) + v.display_z_offset;
  const bool survey = v.camera.survey_axes != 0;
  return format_text("X {}\u3000Y {}\u3000Z {}", fixed(survey ? y : x, 3), fixed(survey ? x : y, 3),
                     fixed(z, 3));
}

std::string point_size_item(uint32_t index) {
  const float size = kPointSizeTable[std::min<size_t>(index, kPointSizeTable.size() - 1)];
  return fixed(size, 1) + " px";
}

std::string point_size_label(uint32_t index) {
  return "点サイズ " + point_size_item(index);
}

std::string frame_rate_text(float frame_rate) {
  char digits[32];
  const auto end = std::to_chars(digits, digits + sizeof digits, frame_rate).ptr;  // shortest form
  return std::string(digits, end) + " fps";
}

bool editing_idle(const AppState& app) {
  const JobSlots& j = app.jobs;
  return !j.export_files && !j.load && !j.filter && !j.save;
}

bool work_file_overwritable(const std::string& path) {
  std::error_code ec;
  return std::filesystem::symlink_status(utf8_path(path), ec).type() == std::filesystem::file_type::regular;
}

FileButtonsEnabled file_buttons_enabled(const AppState& app) {
  const WorkState& w = app.work;
  const JobSlots& j = app.jobs;
  FileButtonsEnabled e;
  const bool open = w.cloud.has_value();
  e.import_points = open && editing_idle(app);
  e.export_by_class = e.save_points_as = open && w.source_path && !j.save && !j.export_files;
  e.save_work_file = open;
  e.overwrite_work_file =
      open && !j.work_file && w.work_file_path && work_file_overwritable(*w.work_file_path);
  e.underlay = open && !j.underlay;
  return e;
}

}  // namespace zelphar
