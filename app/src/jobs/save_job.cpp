#include "jobs/save_job.h"

#include "shell/messages.h"
#include "state/app_state.h"
#include "zelphar/text_format.h"

namespace zelphar {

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
    show_message(app, message.err().text);
  }
}

}  // namespace zelphar
