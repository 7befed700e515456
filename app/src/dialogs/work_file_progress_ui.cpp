#include "dialogs/dialog_widgets.h"
#include "dialogs/ui_dialogs.h"
#include "dialogs/work_file_progress_logic.h"
#include "state/app_state.h"

namespace zelphar {

void draw_work_file_progress(DialogFrame& f) {
  if (!f.state.jobs.work_file) return;
  const WorkFileJobHandle& job = *f.state.jobs.work_file;
  const uint64_t done = job.progress ? job.progress->done.load() : 0;
  centre_next_window();
  if (ImGui::Begin("作業ファイル", nullptr, kDialogFlags)) {
    ImGui::TextUnformatted(job.label.c_str());
    ImGui::TextUnformatted(progress_megabytes(done, job.total_bytes).c_str());
    ImGui::ProgressBar(progress_fraction(done, job.total_bytes), ImVec2(360, 0), "");
    if (ImGui::Button("中止")) f.commands.push_back(CancelJob{JobKind::WorkFile});
  }
  ImGui::End();
}

}  // namespace zelphar
