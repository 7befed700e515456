#include "jobs/export_job.h"

#include "state/app_state.h"
#include "zelphar/text_format.h"

namespace zelphar {

void poll_export_job(AppState& app, UpdateServices&, FrameRequests&) {
  if (!app.jobs.export_files) return;
  Result<ExportedFiles> message = error(std::string());
  if (app.jobs.export_files->receiver.try_receive(message) != Poll::Message) return;
  app.jobs.export_files.reset();
  if (!message) {
    app.messages.pending_message = message.err().text;
    return;
  }
  std::string text =
      format_text("{} 個のファイルに書き出しました（分類ごとに別のファイルです）。\n", message->size());
  for (const auto& [file, points] : *message) text += format_text("{} 点: {}\n", points, file);
  app.messages.pending_message = std::move(text);
}

}  // namespace zelphar
