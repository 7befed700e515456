#include "open_events.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>

#include "messages.h"
#include "zelphar/las_io.h"
#include "zelphar/tiff_io.h"

namespace zelphar {
namespace {

constexpr const char* kNoWorkFileText = "作業ファイル（.tqk / .tpk）を開く機能は、この版にはまだありません";
constexpr const char* kNoFlightRouteText = "飛行ルート（KML）の読み込みは、この版にはまだありません";
constexpr const char* kNoUnderlayText = "画像の下敷き（GeoTIFF）は、この版にはまだ貼れません";
// Self-test runs load the file given to them at once, without any dialog.
constexpr const char* kDirectLoadHooks[] = {"ZELPHAR_SHOT", "ZELPHAR_SAVETEST", "ZELPHAR_EXPORTDIR",
                                            "ZELPHAR_IMPORTTEST", "ZELPHAR_TXTAUTO"};

std::string lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

bool env_is_set(const OpenServices& s, const char* name) {
  return s.env_set ? s.env_set(name) : std::getenv(name) != nullptr;
}

void start_load(AppState& app, const std::string& path, LoadRequest request, OpenServices& s,
                uint64_t expected_points = 0) {
  Result<BackgroundJob> job = start_load_job(path, std::move(request), s.repaint, s.loaders);
  if (!job) {
    app.notice_text = job.err().text;
    return;
  }
  app.jobs.load_slot = std::move(job.value());
  app.jobs.load_slot->expected_points = expected_points;
}

std::vector<TxtRole> roles_for(size_t columns) {
  std::vector<TxtRole> roles;
  if (const auto remembered = load_text_column_roles(); remembered && remembered->size() == columns) {
    for (uint8_t r : *remembered) roles.push_back(static_cast<TxtRole>(r));
  } else {
    roles = default_text_column_roles(columns);
  }
  roles.resize(columns, TxtRole::Skip);
  return roles;
}

void open_text_points(AppState& app, const std::string& path, OpenServices& s) {
  LoadResult<TextPreview> preview = preview_text_points(path);
  if (!preview) {
    app.notice_text = load_error_text(preview.err());
    return;
  }
  const std::vector<TxtRole> roles = roles_for(text_column_count(*preview));
  if (env_is_set(s, "ZELPHAR_TXTAUTO")) {
    app.text_format = {roles, preview->delimiter};
    start_load(app, path, app.text_format, s);
    return;
  }
  TextColumnsDialog d;
  d.path = path;
  d.delimiter = preview->delimiter;
  d.preview = std::move(*preview);
  d.roles = roles;
  app.text_columns_dialog = std::move(d);
}

void open_las_dialog(AppState& app, const std::string& path) {
  CrsChoiceDialog d;
  d.path = path;
  if (const auto zone = las_plane_zone(path); zone && *zone >= 1 && *zone <= kZoneCount)
    d.zone_in_file = *zone;
  d.zone = d.zone_in_file.value_or(app.plane_zone);
  d.axis = is_trend_point_las(path) ? 0 : 1;
  if (const auto info = read_las_info(path))
    d.centre = std::array<double, 2>{0.5 * info->bounds_min.x + 0.5 * info->bounds_max.x,
                                     0.5 * info->bounds_min.y + 0.5 * info->bounds_max.y};
  app.crs_dialog = std::move(d);
}

}  // namespace

OpenServices default_open_services(RepaintFn repaint) {
  OpenServices s;
  s.repaint = std::move(repaint);
  s.open_work_file = [](AppState& app, const std::string&) { show_message(app, kNoWorkFileText); };
  s.import_flight_route = [](AppState& app, const std::string&) { show_message(app, kNoFlightRouteText); };
  s.start_underlay_load = [](AppState& app, const std::string&) { show_message(app, kNoUnderlayText); };
  return s;
}

std::optional<std::string> file_extension(const std::string& path) {
  const std::string name = file_name_of(path);
  const size_t dot = name.find_last_of('.');
  if (dot == std::string::npos || dot == 0 || name == "..") return std::nullopt;
  return name.substr(dot + 1);
}

std::string file_name_of(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool is_text_points_extension(const std::string& path) {
  const auto ext = file_extension(path);
  if (!ext) return false;
  const std::string e = lower(*ext);
  return e == "txt" || e == "csv" || e == "xyz" || e == "pts" || e == "asc";
}

bool has_unsaved_work(const AppState& app) {
  if (!app.cloud) return false;
  return app.class_history.generation != app.saved_edit_generation ||
         app.imported_sets.size() != app.saved_imported_sets || app.active_tin || !app.tins.empty() ||
         !app.drawing_layers.empty() || !app.density_results.empty() || !app.measurements.empty();
}

uint32_t point_load_step(uint64_t points, const LoadLimits& limits) {
  return static_cast<uint32_t>(std::min<uint64_t>(thinning_step_for(points, limits), kMaxThinningStep));
}

void open_file(AppState& app, const std::string& path, OpenServices& s) {
  const std::string ext = lower(file_extension(path).value_or(""));
  if (ext == "tqk" || ext == "tpk") {
    if (s.open_work_file) s.open_work_file(app, path);
    return;
  }
  app.pending_work.reset();
  if (app.jobs.work_file_slot) {
    show_message(app, kWorkFileBusyText);
    return;
  }
  if (app.jobs.busy()) return;
  if (!is_text_points_extension(path) && !env_is_set(s, "ZELPHAR_CRSDLG")) {
    for (const char* hook : kDirectLoadHooks) {
      if (env_is_set(s, hook)) {
        start_point_load(app, path, s);
        return;
      }
    }
  }
  const bool tiff = is_tiff_path(path);
  bool colour_image = false;
  if (tiff) {
    const auto tif = open_tiff(path, load_limits().memory_budget);
    colour_image = tif && !tiff_is_height_grid(*tif);
  }
  if (ext == "kml") {
    if (s.import_flight_route) s.import_flight_route(app, path);
    return;
  }
  if (!colour_image && !app.confirm_bypass && has_unsaved_work(app)) {
    app.open_other_path = path;
    return;
  }
  if (tiff) {
    const auto tif = open_tiff(path, load_limits().memory_budget);
    if (!tif) {
      app.notice_text = load_error_text(tif.err());
    } else if (!tiff_is_height_grid(*tif)) {
      if (s.start_underlay_load) s.start_underlay_load(app, path);
    } else {
      start_point_load(app, path, s);
    }
    return;
  }
  if (is_text_points_extension(path)) {
    open_text_points(app, path, s);
    return;
  }
  open_las_dialog(app, path);
}

void start_point_load(AppState& app, const std::string& path, OpenServices& s) {
  if (app.jobs.busy()) return;
  if (is_text_points_extension(path)) {
    app.pending_load_step = 1;
    TextLoadRequest request = app.text_format;
    if (request.roles.empty()) request.roles = default_text_column_roles(3);
    start_load(app, path, request, s);
    return;
  }
  if (is_tiff_path(path)) {
    app.pending_load_step = 1;
    start_load(app, path, TiffOrLasLoadRequest{}, s);
    return;
  }
  const auto info = read_las_info(path);
  const uint32_t step = info ? point_load_step(info->point_count, load_limits()) : 1;
  app.pending_load_step = step;
  uint64_t kept = info ? info->point_count / step + (info->point_count % step != 0) : 0;
  if (check_load_limits(kept, load_limits())) kept = 0;  // the load will refuse it
  if (step >= 2) {
    start_load(app, path, LasLoadRequest{step}, s, kept);
  } else {
    start_load(app, path, TiffOrLasLoadRequest{}, s, kept);
  }
}

bool confirm_crs_choice(AppState& app, const CrsChoiceDialog& dialog, OpenServices& s) {
  if (app.jobs.busy()) {
    show_message(app, kJobsBusyText);
    return false;
  }
  app.plane_zone = dialog.zone;
  save_plane_zone(dialog.zone);
  app.axis_choice = dialog.axis;
  start_point_load(app, dialog.path, s);
  return true;
}

bool text_roles_valid(const std::vector<TxtRole>& roles) {
  const auto count = [&](TxtRole r) { return std::count(roles.begin(), roles.end(), r); };
  return count(TxtRole::North) == 1 && count(TxtRole::East) == 1 && count(TxtRole::Elevation) == 1;
}

void change_text_delimiter(TextColumnsDialog& dialog, TxtDelimiter delimiter) {
  dialog.delimiter = delimiter;
  dialog.preview.delimiter = delimiter;
  dialog.preview.fields.clear();
  size_t columns = 0;
  for (const std::string& line : dialog.preview.lines) {
    std::vector<std::string> fields;
    for (std::string_view f : split_text_fields(line, delimiter)) fields.emplace_back(f);
    columns = std::max(columns, fields.size());
    dialog.preview.fields.push_back(std::move(fields));
  }
  dialog.roles.resize(columns, TxtRole::Skip);
}

bool confirm_text_columns(AppState& app, const TextColumnsDialog& dialog, OpenServices& s) {
  if (app.jobs.busy()) {  // a load dropped onto the window meanwhile must not be cancelled
    show_message(app, kJobsBusyText);
    return false;
  }
  std::vector<uint8_t> codes;
  for (TxtRole r : dialog.roles) codes.push_back(static_cast<uint8_t>(r));
  save_text_column_roles(codes);
  app.import_pending = dialog.import_mode;
  app.text_format = {dialog.roles, dialog.delimiter};
  app.pending_load_step = 1;
  start_load(app, dialog.path, app.text_format, s);
  return true;
}

}  // namespace zelphar
