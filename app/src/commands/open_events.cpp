/*
 * Turns an opened path into one of several outcomes: an error text, a dialog, an underlay load or
 * a point load. open_file makes that choice; the two dialogs return through confirm_crs_choice and
 * confirm_text_columns, and every point load ends in start_load, the one place that fills
 * app.jobs.load. What must outlive the dialogs, such as the text format, plane zone and thinning
 * step, is kept in app.session and is set before the job starts. The entry points that could
 * replace a running load check app.jobs.busy() first, because start_load itself does not.
 */
#include "commands/open_events.h"

#include <algorithm>
#include <cctype>

#include "commands/flight_route_import.h"
#include "commands/open_path_check.h"
#include "commands/work_file_gather.h"
#include "jobs/underlay_job.h"
#include "os/path_text.h"
#include "shell/messages.h"
#include "shell/settings.h"
#include "state/app_state.h"
#include "zelphar/las_io.h"
#include "zelphar/tiff_io.h"
#include "zelphar/utf8.h"

namespace zelphar {
namespace {

constexpr const char* kNoWorkFileText = "作業ファイル（.tqk / .tpk）を開く機能は、この版にはまだありません";

// Lowers byte by byte. The cast to unsigned char is needed because std::tolower is undefined for
// negative values, which the bytes of a UTF-8 name can be where char is signed.
std::string lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// On failure only the notice text changes and app.jobs.load keeps what it held, so a caller can
// look there to learn whether a job started. An expected_points of 0 stands for a count that is
// not known.
void start_load(AppState& app, const std::string& path, LoadRequest request, OpenServices& s,
                uint64_t expected_points = 0) {
  Result<BackgroundJob> job =
      start_load_job(app.jobs.threads, path, std::move(request), s.repaint, s.loaders);
  if (!job) {
    app.messages.notice_text = job.err().text;
    return;
  }
  app.jobs.load = std::move(job.value());
  app.jobs.load->expected_points = expected_points;
}

std::vector<TxtRole> roles_for(size_t columns) {
  std::vector<TxtRole> roles;
  // Remembered roles are used only when their number fits this file: four remembered roles are
  // ignored for a file with six columns, which gets the defaults.
  if (const auto remembered = load_text_column_roles(); remembered && remembered->size() == columns) {
    for (uint8_t r : *remembered) roles.push_back(static_cast<TxtRole>(r));
  } else {
    roles = default_text_column_roles(columns);
  }
  // Guarantees exactly one role per column; columns the defaults do not cover are skipped in
  // reading.
  roles.resize(columns, TxtRole::Skip);
  return roles;
}

}  // namespace

OpenServices default_open_services(RepaintFn repaint) {
  OpenServices s;
  s.repaint = std::move(repaint);
  s.open_work_file = [](AppState& app, const std::string&) { show_message(app, kNoWorkFileText); };
  s.import_flight_route = import_flight_route;
  // The lambda holds its own copy of repaint, because s is a local that is gone once this function
  // has returned.
  s.start_underlay_load = [repaint = s.repaint](AppState& app, const std::string& path) {
    start_underlay_load_job(app, repaint, path);
  };
  return s;
}

// The import flag is raised before the job exists and taken back when none started, so that the
// next ordinary load is not treated as an import.
void start_import_load(AppState& app, const std::string& path, LoadRequest request, OpenServices& s) {
  app.session.import_pending = true;
  app.session.pending_load_step = 1;
  start_load(app, path, std::move(request), s);
  if (!app.jobs.load) app.session.import_pending = false;
}

// Only a preview is read here, and a file that fails it gets neither a dialog nor a job.
void open_text_points(AppState& app, const std::string& path, OpenServices& s, bool import_mode) {
  LoadResult<TextPreview> preview = preview_text_points(utf8_path(path));
  if (!preview) {
    app.messages.notice_text = load_error_text(preview.err());
    return;
  }
  const std::vector<TxtRole> roles = roles_for(text_column_count(*preview));
  if (app.selftest.plan.text_auto) {
    app.session.import_pending = import_mode;
    app.session.text_format = {roles, preview->delimiter};
    start_load(app, path, app.session.text_format, s);
    return;
  }
  TextColumnsDialog d;
  d.path = path;
  d.delimiter = preview->delimiter;
  // The preview is moved away here, so the roles and the delimiter have to be taken from it first.
  d.preview = readable_text_preview(std::move(*preview));
  d.roles = roles;
  d.import_mode = import_mode;
  app.dialog = std::move(d);
}

std::optional<std::string> file_extension(const std::string& path) {
  const std::string name = file_name_of(path);
  const size_t dot = name.find_last_of('.');
  // ".." needs its own test because its last dot is at position 1, not 0. "a.tar.gz" gives "gz",
  // and "name." gives an empty extension rather than none.
  if (dot == std::string::npos || dot == 0 || name == "..") return std::nullopt;
  return name.substr(dot + 1);
}

std::string file_name_of(const std::string& path) {
  // The system's separators: on Windows a backslash as well as a slash.
  return zos::path_text(zos::fs_path(path).filename());
}

bool is_text_points_extension(const std::string& path) {
  const auto ext = file_extension(path);
  if (!ext) return false;
  const std::string e = lower(*ext);
  return e == "txt" || e == "csv" || e == "xyz" || e == "pts" || e == "asc";
}

// Without a cloud nothing counts as unsaved. Class edits and imports are compared with their
// values at the last save, and only then are the other contents looked at.
bool has_unsaved_work(const AppState& app) {
  const WorkState& w = app.work;
  if (!w.cloud) return false;
  if (w.edits.class_generation != w.saved_edit_generation || w.imported_sets.size() != w.saved_imported_sets)
    return true;
  // A stamp of the saved contents settles the question alone. Without one there is nothing to
  // compare with, so any TIN, drawing layer, density result or measurement counts as unsaved.
  if (w.saved_contents) return *w.saved_contents != work_contents_stamp(app);
  return w.active_tin || !w.tins.empty() || !w.drawing_layers.empty() || !w.density_results.empty() ||
         !w.measurements.empty() || !w.two_point_measurements.empty();
}

void start_load_request(AppState& app, const std::string& path, LoadRequest request, OpenServices& s) {
  start_load(app, path, std::move(request), s);
}

uint32_t point_load_step(uint64_t points, const LoadLimits& limits) {
  // The limit is applied in 64 bits before narrowing; a step of 5,000,000,000 cast directly would
  // wrap to 705,032,704 and keep far too many points.
  return static_cast<uint32_t>(std::min<uint64_t>(thinning_step_for(points, limits), kMaxThinningStep));
}

// The order of the checks matters: work files leave first, then bad paths, then busy jobs, and
// only after that may a dialog replace app.dialog.
void open_file(AppState& app, const std::string& path, OpenServices& s) {
  const std::string ext = lower(file_extension(path).value_or(""));
  if (ext == "tqk" || ext == "tpk") {
    if (s.open_work_file) s.open_work_file(app, path);
    return;
  }
  // Checked before any question about the file, so that nothing is asked in vain; work
  // files and flight routes give their own messages.
  if (ext != "kml") {
    if (const std::optional<std::string> problem = open_path_problem(path)) {
      app.messages.notice_text = *problem;
      return;
    }
  }
  // Reached only with a usable path or a flight route, so a mistyped path leaves the pending work
  // as it was.
  app.session.pending_work.reset();
  if (app.jobs.work_file) {
    show_message(app, kWorkFileBusyText);
    return;
  }
  // A running work-file job was answered with a message above; for the other jobs the request is
  // dropped silently.
  if (app.jobs.busy()) return;
  // This self-test route passes over the unsaved-work question and the coordinate dialog. Text
  // files do not take it, since their columns have to be settled first.
  if (!is_text_points_extension(path) && !app.selftest.plan.crs_dialog && app.selftest.plan.direct_load) {
    start_point_load(app, path, s);
    return;
  }
  // A TIFF is opened once: a colour picture is an underlay (which never asks about
  // unsaved work), a height grid a cloud.
  const bool tiff = is_tiff_path(utf8_path(path));
  // Three states: empty for a path that is not a TIFF, an error for a TIFF that could not be
  // opened, or the opened file.
  std::optional<LoadResult<TiffFile>> tif;
  if (tiff) tif.emplace(open_tiff(utf8_path(path), load_limits().memory_budget));
  const bool colour_image = tif && *tif && !tiff_is_height_grid(**tif);
  // Handled before the unsaved-work question, so a flight route is imported without asking.
  if (ext == "kml") {
    if (s.import_flight_route) s.import_flight_route(app, path);
    return;
  }
  if (!colour_image && !app.session.confirm_bypass && has_unsaved_work(app)) {
    app.dialog = OpenOtherDialog{path};
    return;
  }
  if (tif) {
    if (!*tif) {
      app.messages.notice_text = load_error_text(tif->err());
    } else if (colour_image) {
      if (s.start_underlay_load) s.start_underlay_load(app, path);
    } else {
      start_point_load(app, path, s);
    }
    return;
  }
  if (is_text_points_extension(path)) {
    open_text_points(app, path, s, false);
    return;
  }
  // What remains, LAS files among it, waits for the coordinate system; confirm_crs_choice then
  // starts the load.
  app.dialog = make_crs_dialog(path, app.session.plane_zone);
}

void start_point_load(AppState& app, const std::string& path, OpenServices& s) {
  if (app.jobs.busy()) return;
  if (is_text_points_extension(path)) {
    app.session.pending_load_step = 1;
    // A copy, so the default roles filled in below for a file without chosen columns are not
    // written back to the session.
    TextLoadRequest request = app.session.text_format;
    if (request.roles.empty()) request.roles = default_text_column_roles(3);
    start_load(app, path, request, s);
    return;
  }
  if (is_tiff_path(utf8_path(path))) {
    app.session.pending_load_step = 1;
    start_load(app, path, TiffOrLasLoadRequest{}, s);
    return;
  }
  const auto info = read_las_info(utf8_path(path));
  // When the header cannot be read, the step is 1 and the expected count 0, and the load is
  // started all the same.
  const uint32_t step = info ? point_load_step(info->point_count, load_limits()) : 1;
  app.session.pending_load_step = step;
  // Rounds up, since the first point of a short last group is kept too: 10 points with step 3 give
  // 3 + 1 = 4. Adding step - 1 before dividing could overflow; this form cannot.
  uint64_t kept = info ? info->point_count / step + (info->point_count % step != 0) : 0;
  if (check_load_limits(kept, load_limits())) kept = 0;  // the load will refuse it
  if (step >= 2) {
    start_load(app, path, LasLoadRequest{step}, s, kept);
  } else {
    start_load(app, path, TiffOrLasLoadRequest{}, s, kept);
  }
}

// The zone and axis go into the session before the load starts. True means the choice was
// accepted, even if the job could not start; start_load has then left the reason in the notice
// text.
bool confirm_crs_choice(AppState& app, const CrsChoiceDialog& dialog, OpenServices& s) {
  if (app.jobs.busy()) {
    show_message(app, kJobsBusyText);
    return false;
  }
  app.session.plane_zone = dialog.zone;
  save_plane_zone(dialog.zone);
  app.session.axis_choice = dialog.axis;
  start_point_load(app, dialog.path, s);
  return true;
}

bool confirm_text_columns(AppState& app, const TextColumnsDialog& dialog, OpenServices& s) {
  if (app.jobs.busy()) {  // a load dropped onto the window meanwhile must not be cancelled
    show_message(app, kJobsBusyText);
    return false;
  }
  std::vector<uint8_t> codes;
  for (TxtRole r : dialog.roles) codes.push_back(static_cast<uint8_t>(r));
  save_text_column_roles(codes);
  app.session.import_pending = dialog.import_mode;
  // Kept in the session as well as passed on, because start_point_load reads the format from there
  // when it is given a text file.
  app.session.text_format = {dialog.roles, dialog.delimiter};
  app.session.pending_load_step = 1;
  start_load(app, dialog.path, app.session.text_format, s);
  return true;
}

}  // namespace zelphar
