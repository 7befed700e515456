/*
 * Reads a drawing on a job thread and hands it to the program on the frame's poll. Starting leaves
 * a receiver in `app.jobs.drawing_import`; polling looks there without waiting, frees the slot,
 * then installs the drawing or the error.
 */
#include "jobs/drawing_job.h"

#include "commands/drawing_commands.h"
#include "overlays/drawing_files.h"
#include "shell/messages.h"
#include "shell/update_services.h"
#include "state/app_state.h"
#include "zelphar/utf8.h"

namespace zelphar {

bool start_drawing_job(AppState& app, UpdateServices& s, const std::string& path) {
  auto [sender, receiver] = make_channel<Result<Drawing>>();
  const bool not_started =
      start_job(
          app.jobs.threads, nullptr, path, std::move(sender),
          [](const std::string& p) { return load_drawing(utf8_path(p)); },
          [](std::string&&, const std::string& text) { return Result<Drawing>(error(text)); },
          kDrawingInternalFailureText, s.open.repaint)
          .has_value();
  if (not_started) {
    show_message(app, kJobStartFailedText);
    return false;
  }
  app.jobs.drawing_import = std::move(receiver);
  app.messages.analysis_message = kDrawingLoadingText;
  return true;
}

void poll_drawing_job(AppState& app, UpdateServices&, FrameRequests&) {
  if (!app.jobs.drawing_import) return;
  // `try_receive` needs an object to fill. This empty error never reaches the user: Empty returns
  // early, and Closed puts its own text in.
  Result<Drawing> message = error(std::string());
  const Poll got = app.jobs.drawing_import->try_receive(message);
  if (got == Poll::Empty) return;
  app.jobs.drawing_import.reset();
  if (got == Poll::Closed) message = error(std::string(kDrawingJobStoppedText));
  install_drawing_result(app, std::move(message));
}

}  // namespace zelphar
