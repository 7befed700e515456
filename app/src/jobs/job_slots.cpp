#include "jobs/job_slots.h"

#include "state/app_state.h"

namespace zelphar {
namespace {

using JobPoll = void (*)(AppState&, UpdateServices&, FrameRequests&);

// Every job kind whose result the frame applies, in the order they are taken. A new job
// kind adds its poll here. The filter, work-file, underlay, archive and drawing results
// arrive with their commands.
constexpr JobPoll kJobPolls[] = {poll_filter_job,    poll_export_job,      poll_save_job,
                                 poll_load_job,      poll_drawing_job,     poll_underlay_job,
                                 poll_work_file_job, poll_pending_restore, poll_zip_job};

void cancel_cells(const JobProgress& p) {
  if (p) p->cancel.store(true, std::memory_order_relaxed);
}

}  // namespace

void JobSlots::cancel(JobKind kind) {
  switch (kind) {
    case JobKind::Load:
      if (load) load->cancel();
      break;
    case JobKind::Filter:
      if (filter && filter->cells) filter->cells->cancel.store(true, std::memory_order_relaxed);
      break;
    case JobKind::Save:
      if (save) cancel_cells(save->progress);
      break;
    case JobKind::Export:
      if (export_files) cancel_cells(export_files->progress);
      break;
    case JobKind::WorkFile:
      if (work_file) cancel_cells(work_file->progress);
      break;
    case JobKind::Underlay:
    case JobKind::Archive:
    case JobKind::DrawingImport:
      break;  // these read without a cancel cell
  }
}

void poll_jobs(AppState& app, UpdateServices& services, FrameRequests& requests) {
  for (JobPoll poll : kJobPolls) poll(app, services, requests);
}

}  // namespace zelphar
