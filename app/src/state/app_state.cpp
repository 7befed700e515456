#include "state/app_state.h"

namespace zelphar {

AppState::~AppState() {
  jobs.threads.stop_all();  // a job may still be writing into the temporary area
  // An extraction that finished after the last frame still leaves no file behind.
  if (std::optional<Result<std::string>> zip = take_zip_result(*this); zip && zip->ok())
    record_zip_output(*this, **zip);
  cleanup_temp_files(session.temp_files);
  remove_process_folder(session.process_folder);
}

bool all_jobs_idle(const AppState& app) {
  return !app.jobs.busy();
}

bool can_run(const AppState& app) {
  return all_jobs_idle(app) && app.work.cloud.has_value();
}

}  // namespace zelphar
