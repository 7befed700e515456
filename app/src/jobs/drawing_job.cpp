#include "jobs/drawing_job.h"

#include "state/app_state.h"

namespace zelphar {

bool start_drawing_import_job(AppState& app, std::string path) {
  auto [sender, receiver] = make_channel<Result<Drawing>>();
  const bool not_started =
      start_job(
          app.jobs.threads, nullptr, std::move(path), std::move(sender),
          [](std::string& p) { return load_drawing(p); },
          [](std::string&&, const std::string& text) { return Result<Drawing>(error(text)); },
          kDrawingInternalFailureText, nullptr)
          .has_value();
  if (not_started) return false;
  app.jobs.drawing_import = std::move(receiver);
  return true;
}

std::optional<Result<Drawing>> take_drawing_result(AppState& app) {
  if (!app.jobs.drawing_import) return std::nullopt;
  Result<Drawing> message = error(std::string());
  const Poll got = app.jobs.drawing_import->try_receive(message);
  if (got == Poll::Empty) return std::nullopt;
  app.jobs.drawing_import.reset();
  if (got == Poll::Closed) return Result<Drawing>(error(kDrawingInternalFailureText));
  return message;
}

}  // namespace zelphar
