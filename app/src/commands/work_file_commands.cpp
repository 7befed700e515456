#include "commands/work_file_commands.h"

#include <filesystem>

#include "commands/class_settings_file.h"
#include "commands/file_choice.h"
#include "commands/open_events.h"
#include "commands/work_file_gather.h"
#include "commands/work_file_restore.h"
#include "os/publish.h"
#include "shell/messages.h"
#include "shell/temp_area.h"
#include "state/app_state.h"
#include "zelphar/tiff_io.h"
#include "zelphar/tpk_read.h"
#include "zelphar/utf8.h"

namespace zelphar {
namespace {

namespace fs = std::filesystem;

bool is_plain_file(const std::string& path) {
  std::error_code ec;
  const fs::file_status st = fs::symlink_status(utf8_path(path), ec);
  return !ec && fs::is_regular_file(st);
}

bool other_jobs_busy(const AppState& app) {
  const JobSlots& j = app.jobs;
  return j.load || j.filter || j.save || j.export_files;
}

std::optional<std::string> choose_save_target(AppState& app, UpdateServices& s, const std::string& source) {
  FileRequest r;
  r.save = true;
  r.title = "作業を保存（.tqk）";
  r.filters = {{kWorkFileFilterLabel, {"*.tqk"}}};
  r.default_name = default_work_file_name(source);
  return choose_path(app, s, r);
}

// The user's class names and colours go beside the cloud they chose, and only once the
// save goes ahead; never beside a path that a work file named.
void write_class_settings_beside_source(const AppState& app, const std::string& text) {
  if (app.work.source_from_work_file) return;
  if (const auto path = cloud_class_settings_path(app.work.source_path, app.session.class_settings_off))
    (void)save_class_settings_file(*path, text);
}

bool holds_source_cloud(const WorkFile& w) {
  return w.cloud_source && !w.catalog.empty() && w.cloud_state;
}

// The copy is still made, as the cloud's source for later saves; a LAS or LAZ cloud is
// read from the work file meanwhile.
void start_extraction(AppState& app, UpdateServices& s, const std::string& path, WorkFile work) {
  if (!app.session.process_folder) {
    show_message(app, kExtractFailedText + std::string("作業の置き場がありません"));
    return;
  }
  Result<fs::path> folder =
      prepare_extraction_folder(utf8_path(*app.session.process_folder), work.fingerprint);
  if (!folder) {
    show_message(app, folder.err().text);
    return;
  }
  std::vector<WorkFileCatalogEntry> entries = work.catalog;
  if (!start_work_file_extract_job(app, path, std::move(entries), path_utf8(*folder), s.open.repaint)) return;
  (void)start_source_load(app, s, path, path_utf8(*folder), work, true);
  app.jobs.work_file->extracting = std::make_shared<WorkFile>(std::move(work));
}

}  // namespace

void remove_stale_save_temporaries(const std::string& work_path) {
  const std::string folder = path_utf8(utf8_path(work_path).parent_path());
  zos::remove_stale_temps(folder.empty() ? "." : folder);
}

bool same_path(const std::string& a, const std::string& b) {
  std::error_code ec;
  if (fs::equivalent(utf8_path(a), utf8_path(b), ec) && !ec) return true;
  return canonical_path_lenient(a) == canonical_path_lenient(b);
}

uint8_t recorded_axis_value(uint8_t axis_byte, const std::string& path) {
  if (is_text_points_extension(path) || is_tiff_path(utf8_path(path))) return 2;
  return axis_byte == 1 ? 0 : axis_byte == 2 ? 1 : 2;
}

void save_work_file(AppState& app, UpdateServices& s, std::optional<std::string> target, bool overwrite) {
  if (app.jobs.work_file) {
    show_message(app, kWorkJobBusyText);
    return;
  }
  if (!app.work.source_path || !app.work.cloud) return;
  const std::string source = *app.work.source_path;
  if (!is_plain_file(source)) {
    show_message(app, kNoSourceFileText + source);
    return;
  }
  if (target && same_path(*target, source)) {
    show_message(app, kTargetIsSourceText);
    return;
  }
  if (!target) target = choose_save_target(app, s, source);
  if (!target) return;
  if (is_inside_temp_area(*target)) {
    show_message(app, kTargetInTempText);
    return;
  }
  if (same_path(*target, source)) {
    show_message(app, kTargetIsSourceText);
    return;
  }
  std::string settings = format_class_settings(app.work.class_table, app.work.extra_classes);
  const std::string settings_copy = settings;
  Result<WorkSavePlan> plan = gather_work_file(app, std::move(settings));
  if (!plan) {
    show_message(app, plan.err().text);
    return;
  }
  const SavedMarks marks{app.work.edits.class_generation, app.work.imported_sets.size(),
                         work_contents_stamp(app)};
  if (!start_work_file_save_job(app, *target, std::move(plan->model), std::move(plan->embeds), overwrite,
                                s.open.repaint))
    return;
  app.jobs.work_file->marks = marks;
  write_class_settings_beside_source(app, settings_copy);
}

void confirm_overwrite(AppState& app, UpdateServices& s, const std::string& shown_path) {
  const std::optional<std::string>& current = app.work.work_file_path;
  if (!current || !same_path(*current, shown_path)) {
    show_message(app, kWorkChangedText);
    return;
  }
  save_work_file(app, s, *current, true);
}

void open_work_file(AppState& app, UpdateServices& s, std::optional<std::string> path) {
  if (!path) {
    FileRequest r;
    r.title = "作業を開く（.tqk）";
    r.filters = {{kWorkFileFilterLabel, {"*.tqk", "*.tpk", "*.TQK", "*.TPK"}}};
    path = choose_path(app, s, r);
    if (!path) return;
  }
  if (app.jobs.work_file) {
    show_message(app, kWorkJobBusyText);
    return;
  }
  if (other_jobs_busy(app)) {
    show_message(app, kJobsBusyText);
    return;
  }
  close_dialog<CrsChoiceDialog>(app.dialog);
  remove_stale_save_temporaries(*path);
  Result<WorkFile> read = read_work_file(utf8_path(*path));
  if (!read) {
    show_message(app, kWorkNotOpenedText + read.err().text);
    return;
  }
  // Restoring replaces the TINs, lines and classes of the open cloud too.
  if (app.work.cloud && !app.session.confirm_bypass && has_unsaved_work(app)) {
    app.dialog = OpenOtherDialog{*path};
    return;
  }
  WorkFile work = std::move(*read);
  if (holds_source_cloud(work)) {
    if (cloud_matches_work(app, work, false)) {
      restore_work_contents(app, s.view, *path, std::move(work), std::nullopt);
      return;
    }
    start_extraction(app, s, *path, std::move(work));
    return;
  }
  if (app.work.cloud) {
    restore_work_contents(app, s.view, *path, std::move(work), std::nullopt);
    return;
  }
  const std::string& source = work.source_cloud_name;
  if (source.empty()) {
    show_message(app, kNoRecordedSourceText);
    return;
  }
  std::error_code ec;
  if (!utf8_path(source).is_absolute() || !fs::exists(utf8_path(source), ec)) {
    show_message(app, kSourceMissingText + source);
    return;
  }
  app.dialog = RecordedSourceDialog{*path, source};
}

void open_recorded_source(AppState& app, UpdateServices& s, const std::string& work_path,
                          const std::string& agreed_source) {
  if (app.jobs.busy()) {
    show_message(app, kJobsBusyText);
    return;
  }
  // Read again: only the path the user agreed to is opened, even if the file changed.
  Result<WorkFile> read = read_work_file(utf8_path(work_path));
  if (!read) {
    show_message(app, kWorkNotOpenedText + read.err().text);
    return;
  }
  if (read->source_cloud_name != agreed_source || holds_source_cloud(*read)) {
    show_message(app, kSourceChangedText);
    return;
  }
  const uint8_t axis = recorded_axis_value(read->axis_order, agreed_source);
  if (axis == 2) {
    app.session.confirm_bypass = true;
    open_file(app, agreed_source, s.open);
    app.session.confirm_bypass = false;
  } else {
    app.session.axis_choice = static_cast<AxisChoice>(axis);
    start_point_load(app, agreed_source, s.open);
  }
  app.session.pending_work = PendingRestore{std::move(*read), work_path, std::nullopt};
}

}  // namespace zelphar
