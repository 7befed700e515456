#include "jobs/save_job.h"

#include "jobs/point_writer.h"
#include "jobs/save_errors.h"
#include "shell/messages.h"
#include "shell/update_services.h"
#include "state/app_state.h"
#include "zelphar/text_format.h"
#include "zelphar/utf8.h"

namespace zelphar {

bool start_save_points_job(AppState& app, UpdateServices& s, std::string destination, bool text) {
  if (app.jobs.save || !app.work.cloud) return false;
  struct Inputs {
    std::string destination;
    std::vector<uint8_t> classes;
    PointSource source;
    JobProgress progress;
    RepaintFn repaint;
  };
  JobProgress progress = make_job_progress();
  auto [sender, receiver] = make_channel<Result<uint64_t>>();
  Inputs in{destination, app.work.cloud->classes, point_source_of(app, text), progress, s.open.repaint};
  const bool not_started =
      start_job(
          app.jobs.threads, cancel_cell_of(progress), std::move(in), std::move(sender),
          [](Inputs& in) {
            return write_points(in.source, utf8_path(in.destination), in.classes, nullptr,
                                progress_store_pair_repaint(in.progress, in.repaint));
          },
          [](Inputs&&, const std::string& text) { return Result<uint64_t>(error(text)); },
          kSaveInternalFailureText, s.open.repaint)
          .has_value();
  if (not_started) {
    show_message(app, kJobStartFailedText);
    return false;
  }
  app.jobs.save = SaveJobHandle{std::move(receiver), std::move(destination), progress};
  return true;
}

void poll_save_job(AppState& app, UpdateServices&, FrameRequests&) {
  if (!app.jobs.save) return;
  Result<uint64_t> message = error(std::string());
  if (app.jobs.save->receiver.try_receive(message) != Poll::Message) return;
  const std::string destination = app.jobs.save->destination;
  app.jobs.save.reset();
  if (message) {
    app.work.saved_edit_generation = app.work.edits.class_generation;
    app.work.saved_imported_sets = app.work.imported_sets.size();
    show_message(app, format_text("保存しました（{} 点）: {}", *message, destination));
  } else {
    show_message(app, save_error_text(message.err().text));
  }
}

}  // namespace zelphar
