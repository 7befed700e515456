// What the work-file job's result leads to, and the restore that waits for its cloud.

#include <algorithm>
#include <filesystem>

#include "commands/open_events.h"
#include "commands/work_file_commands.h"
#include "commands/work_file_restore.h"
#include "jobs/work_file_job.h"
#include "shell/messages.h"
#include "state/app_state.h"
#include "zelphar/tiff_io.h"
#include "zelphar/utf8.h"

namespace zelphar {
namespace {

constexpr uint8_t kWhitespaceDelimiterBelow = 4;
constexpr const char* kJobStoppedText = "処理が途中で止まりました";

void finish_save(AppState& app, const WorkFileJobHandle& job, const Status& result) {
  const std::string target = job.paths.empty() ? std::string() : job.paths[0];
  if (!result) {
    show_message(app, kWorkNotSavedText + result.err().text + "（" + target + "）");
    return;
  }
  WorkState& w = app.work;
  w.work_file_path = target;
  w.saved_edit_generation = job.marks.class_generation;
  w.saved_imported_sets = job.marks.imported_sets;
  w.saved_contents = job.marks.contents;
  show_message(app, kWorkSavedText + target);
}

TextLoadRequest recorded_text_format(const CloudSource& source) {
  TextLoadRequest r;
  r.delimiter = source.delimiter >= kWhitespaceDelimiterBelow ? TxtDelimiter::Whitespace
                                                              : static_cast<TxtDelimiter>(source.delimiter);
  for (uint8_t role : source.column_roles) r.roles.push_back(static_cast<TxtRole>(role));
  return r;
}

bool inside_folder(const std::optional<std::string>& path, const std::string& folder) {
  return path && utf8_path(*path).parent_path().lexically_normal() == utf8_path(folder).lexically_normal();
}

bool loads_in_place(const AppState& app) {
  return app.jobs.load && app.jobs.load->after_extraction;
}

}  // namespace

bool start_source_load(AppState& app, UpdateServices& s, const std::string& work_path,
                       const std::string& folder, const WorkFile& work, bool in_place) {
  const CloudSource& source = *work.cloud_source;
  const auto entry =
      std::find_if(work.catalog.begin(), work.catalog.end(),
                   [&](const WorkFileCatalogEntry& e) { return e.name == source.embedded_name; });
  if (entry == work.catalog.end()) {
    if (!in_place) show_message(app, kNoEmbeddedCloudText);
    return false;
  }
  const std::string cloud = path_utf8(utf8_path(folder) / utf8_path(entry->name));
  const bool text = source.text_source == 1 && !is_tiff_path(utf8_path(cloud));
  // Only the point readers take a window of a file; text and TIFF wait for their copy.
  if (in_place && (text || is_tiff_path(utf8_path(cloud)) || !s.open.loaders.embedded_las)) return false;
  if (work.zone >= 1 && work.zone <= 19) app.session.plane_zone = work.zone;
  const uint8_t axis = recorded_axis_value(work.axis_order, cloud);
  if (source.text_source == 0 && axis != 2) app.session.axis_choice = static_cast<AxisChoice>(axis);
  const uint32_t step = std::max<uint32_t>(work.thinning_step, 1);
  app.session.pending_load_step = step;
  if (in_place) {
    start_load_request(app, cloud,
                       EmbeddedLasLoadRequest{work_path, {entry->data_offset, entry->data_length}, step},
                       s.open);
    if (app.jobs.load) app.jobs.load->after_extraction = true;
  } else if (text) {
    app.session.text_format = recorded_text_format(source);
    app.session.pending_load_step = 1;
    start_load_request(app, cloud, app.session.text_format, s.open);
  } else if (step > 1) {
    start_load_request(app, cloud, LasLoadRequest{step}, s.open);
  } else {
    start_load_request(app, cloud, TiffOrLasLoadRequest{}, s.open);
  }
  return app.jobs.load.has_value();
}

void poll_work_file_job(AppState& app, UpdateServices& s, FrameRequests& r) {
  if (!app.jobs.work_file) return;
  Status result;
  const Poll p = app.jobs.work_file->receiver.try_receive(result);
  if (p == Poll::Empty) {
    r.repaint_after(kJobPollMs);
    return;
  }
  if (p == Poll::Closed) result = error(kJobStoppedText);
  WorkFileJobHandle job = std::move(*app.jobs.work_file);
  app.jobs.work_file.reset();
  r.repaint = true;  // what waited for this result (a load read in place, the restore) goes on at once
  if (!job.extracting) {
    finish_save(app, job, result);
    return;
  }
  if (!result) {
    // What was read in place is not used: its bytes failed their check or were not all read.
    if (loads_in_place(app)) {
      app.jobs.load.reset();
      app.session.pending_load_step = 1;
      app.session.axis_choice = AxisChoice::NotChosen;
    }
    show_message(app, kExtractFailedText + result.err().text);
    return;
  }
  const std::string& work_path = job.paths.at(0);
  const std::string& folder = job.paths.at(1);
  if (!loads_in_place(app) && !start_source_load(app, s, work_path, folder, *job.extracting, false)) return;
  app.session.pending_work = PendingRestore{std::move(*job.extracting), work_path, folder};
}

void poll_pending_restore(AppState& app, UpdateServices& s, FrameRequests&) {
  std::optional<PendingRestore>& pending = app.session.pending_work;
  if (!pending) return;
  const bool asking = dialog_as<CrsChoiceDialog>(app.dialog) || dialog_as<TextColumnsDialog>(app.dialog);
  if (app.jobs.load || asking) return;
  PendingRestore restore = std::move(*pending);
  pending.reset();
  if (!app.work.cloud) return;  // the load failed or was cancelled
  // A failed load leaves the cloud that was open before it: the work is not put on that one.
  if (restore.extraction_folder && !inside_folder(app.work.source_path, *restore.extraction_folder)) return;
  const bool from_recorded_path = !restore.extraction_folder;
  restore_work_contents(app, s.view, restore.path, std::move(restore.work),
                        std::move(restore.extraction_folder));
  if (from_recorded_path) app.work.source_from_work_file = true;
}

}  // namespace zelphar
