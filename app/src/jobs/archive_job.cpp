#include "jobs/archive_job.h"

#include "os/files.h"
#include "shell/update_services.h"
#include "state/app_state.h"
#include "zelphar/utf8.h"
#include "zelphar/zip_io.h"

namespace zelphar {

Result<std::string> zip_extract_job_body(const std::string& archive, const std::string& folder) noexcept {
  try {
    Result<std::filesystem::path> las =
        extract_las_from_zip(utf8_path(archive), utf8_path(folder), [](float) { return true; });
    if (!las) return las.err();
    return path_utf8(*las);
  } catch (...) {
    return Error{kZipInternalFailureText};
  }
}

bool start_zip_extract_job(AppState& app, std::string archive, std::string folder) {
  if (app.jobs.archive) return false;
  struct Inputs {
    std::string archive, folder;
  };
  auto [sender, receiver] = make_channel<Result<std::string>>();
  const bool not_started =
      start_job(
          app.jobs.threads, nullptr, Inputs{std::move(archive), std::move(folder)}, std::move(sender),
          [](Inputs& in) { return zip_extract_job_body(in.archive, in.folder); },
          [](Inputs&&, const std::string& text) { return Result<std::string>(error(text)); },
          kZipInternalFailureText, nullptr)
          .has_value();
  if (not_started) return false;
  app.jobs.archive = std::move(receiver);
  return true;
}

std::optional<Result<std::string>> take_zip_result(AppState& app) {
  if (!app.jobs.archive) return std::nullopt;
  Result<std::string> message = error(std::string());
  const Poll got = app.jobs.archive->try_receive(message);
  if (got == Poll::Empty) return std::nullopt;
  app.jobs.archive.reset();
  if (got == Poll::Closed) return Result<std::string>(error(kZipInternalFailureText));
  return message;
}

void record_zip_output(AppState& app, const std::string& path) {
  if (std::optional<TempFileRecord> record = record_temp_file(path))
    app.session.temp_files.push_back(*record);
}

void poll_zip_job(AppState& app, UpdateServices&, FrameRequests& r) {
  BorvaneLinkState& b = app.overlays.borvane;
  if (app.jobs.archive) r.repaint_after(kZipRepaintMs);
  std::optional<Result<std::string>> got = take_zip_result(app);
  if (!got) return;
  if (app.messages.tool_message == kZipExtractingText) app.messages.tool_message.clear();
  if (got->ok()) {
    record_zip_output(app, **got);
  } else if (b.zip_folder) {
    zos::remove_empty_folder(*b.zip_folder);
  }
  b.zip_folder.reset();
  b.zip_result = std::move(*got);
  r.repaint = true;
}

}  // namespace zelphar
