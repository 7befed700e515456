#include "jobs/work_file_job.h"

#include <filesystem>

#include "jobs/output_names.h"
#include "state/app_state.h"
#include "zelphar/tpk_read.h"
#include "zelphar/tpk_write.h"
#include "zelphar/utf8.h"

namespace zelphar {
namespace {

template <class Inputs, class Body>
bool start_work_file_job(AppState& app, Inputs inputs, Body body, std::string label,
                         std::vector<std::string> paths, JobProgress progress, uint64_t total_bytes,
                         RepaintFn repaint) {
  auto [sender, receiver] = make_channel<Status>();
  // These passes end with their own texts; a failure beyond them is reported in the
  // words the work-file window uses for a job that stopped.
  const bool not_started =
      start_job(
          app.jobs.threads, cancel_cell_of(progress), std::move(inputs), std::move(sender), std::move(body),
          [](Inputs&&, const std::string& text) { return Status(error(text)); }, "処理が途中で止まりました",
          std::move(repaint))
          .has_value();
  if (not_started) {
    app.messages.notice_text = kJobStartFailedText;
    return false;
  }
  app.jobs.work_file = WorkFileJobHandle{
      std::move(receiver), std::move(label), std::move(paths), progress, total_bytes, {}, {}};
  return true;
}

}  // namespace

bool start_work_file_extract_job(AppState& app, const std::string& work_path,
                                 std::vector<WorkFileCatalogEntry> entries, const std::string& folder,
                                 RepaintFn repaint) {
  if (app.jobs.work_file) return false;
  std::vector<std::string> names;
  uint64_t total = 0;
  for (const WorkFileCatalogEntry& e : entries) {
    names.push_back(e.name);
    total += e.data_length;
  }
  // A name that could lead outside the folder, or to a device, refuses the whole extract.
  Result<std::vector<std::filesystem::path>> destinations = extraction_destinations(utf8_path(folder), names);
  if (!destinations) {
    app.messages.notice_text = destinations.err().text;
    return false;
  }
  struct Inputs {
    std::string work_path;
    std::vector<WorkFileCatalogEntry> entries;
    std::vector<std::filesystem::path> destinations;
    JobProgress progress;
  };
  JobProgress progress = make_job_progress();
  std::vector<std::string> paths{work_path, folder};
  return start_work_file_job(
      app, Inputs{work_path, std::move(entries), std::move(*destinations), progress},
      [](Inputs& in) -> Status {
        auto offset = std::make_shared<std::atomic<uint64_t>>(0);
        const ByteProgress report = progress_store_offset(in.progress, offset);
        for (size_t i = 0; i < in.entries.size(); ++i) {
          Status st =
              extract_embedded_file(utf8_path(in.work_path), in.entries[i], in.destinations[i], report);
          if (!st) return st;
          offset->fetch_add(in.entries[i].data_length, std::memory_order_relaxed);
        }
        return {};
      },
      kExtractLabelText, std::move(paths), progress, total, std::move(repaint));
}

bool start_work_file_save_job(AppState& app, const std::string& target, WorkFile model,
                              std::vector<EmbedRequest> embeds, bool overwrite, RepaintFn repaint) {
  if (app.jobs.work_file) return false;
  struct Inputs {
    std::string target;
    WorkFile model;
    std::vector<EmbedRequest> embeds;
    bool overwrite = false;
    JobProgress progress;
  };
  uint64_t total = 0;
  for (const EmbedRequest& e : embeds) {
    std::error_code ec;
    const auto size = std::filesystem::file_size(e.source_path, ec);
    if (!ec) total += size;
  }
  JobProgress progress = make_job_progress();
  return start_work_file_job(
      app, Inputs{target, std::move(model), std::move(embeds), overwrite, progress},
      [](Inputs& in) {
        const ByteProgress done = byte_progress_into(in.progress);
        return write_work_file(
            utf8_path(in.target), in.model, in.embeds, [done](uint64_t d, uint64_t) { return done(d); },
            in.overwrite);
      },
      kWorkSaveLabelText, {target}, progress, total, std::move(repaint));
}

}  // namespace zelphar
