/*
 * Turns the application state into the texts and the yes-or-no answers that bars and buttons need,
 * without changing it. The cursor readout tries its sources in order: the snap hit, then a cloud
 * point, then the tool hint. An optional that is set counts as present, and a job slot that is set
 * counts as running.
 */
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

// The joining space is trimmed off again when one text is empty: an empty status and "abc" give
// "abc", and two empty texts give an empty string.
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

namespace {

// "X …　Y …　Z …" of a point relative to the cloud's origin.
std::string world_readout(const ViewState& v, double x, double y, double z) {
  // With survey axes the two horizontal values trade places: wx 1000.5 and wy 2000.25 read as X
  // 2000.250 and Y 1000.500.
  const double wx = v.cloud_origin[0] + x, wy = v.cloud_origin[1] + y, wz = z + v.display_z_offset;
  const bool survey = v.camera.survey_axes != 0;
  return format_text("X {}\u3000Y {}\u3000Z {}", fixed(survey ? wy : wx, 3), fixed(survey ? wx : wy, 3),
                     fixed(wz, 3));
}

// Nullopt, whether because no line is being drawn or vertex edited or because nothing was hit,
// lets cursor_readout_text go on to the cloud point.
std::optional<std::string> snap_readout(const AppState& app) {
  const SnapHit& hit = app.view.tools.snap_hit;
  const bool shown = app.view.tools.line_draw_mode ||
                     (app.overlays.line_tools.edit && app.overlays.drawing.grabbed_vertex.has_value());
  if (!shown) return std::nullopt;
  std::string kind;
  switch (hit.kind) {
    case SnapKind::Vertex:
      kind = "端点";
      break;
    case SnapKind::Crossing:
      kind = "交点（高さの差 " + fixed(hit.height_gap, 3) + " m の平均）";
      break;
    case SnapKind::OnSegment:
      kind = "線上";
      break;
    case SnapKind::None:
      return std::nullopt;
  }
  return kind + "\u3000" + world_readout(app.view, hit.point.x, hit.point.y, hit.point.z);
}

}  // namespace

std::string cursor_readout_text(const AppState& app) {
  if (std::optional<std::string> snap = snap_readout(app)) return *snap;
  const ViewState& v = app.view;
  const std::optional<uint32_t> point = v.hovered_point ? v.hovered_point : v.selected_point;
  const std::optional<PointCloud>& cloud = app.work.cloud;
  // An index past the end of the current cloud gives the hint and is not used to read positions.
  if (!point || !cloud || *point >= cloud->positions.size()) return tool_hint_text(app);
  const Vec3f& p = cloud->positions[*point];
  return world_readout(v, p.x, p.y, p.z);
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
  // 32 bytes hold the shortest form of any float. 60 is written as 60 and 59.94 as 59.94, without
  // padding zeros.
  const auto end = std::to_chars(digits, digits + sizeof digits, frame_rate).ptr;  // shortest form
  return std::string(digits, end) + " fps";
}

// Looks at four job slots; a running underlay or work_file job does not count.
bool editing_idle(const AppState& app) {
  const JobSlots& j = app.jobs;
  return !j.export_files && !j.load && !j.filter && !j.save;
}

bool work_file_overwritable(const std::string& path) {
  std::error_code ec;
  // symlink_status looks at the link itself. A missing path or an error gives another type and so
  // false, without an exception from this call.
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
  // The file check comes last, so the disk is asked only when the other conditions hold.
  e.overwrite_work_file =
      open && !j.work_file && w.work_file_path && work_file_overwritable(*w.work_file_path);
  e.underlay = open && !j.underlay;
  return e;
}

}  // namespace zelphar
