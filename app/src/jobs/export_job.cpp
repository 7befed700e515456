#include "jobs/export_job.h"

#include <algorithm>
#include <array>

#include "jobs/output_names.h"
#include "jobs/point_writer.h"
#include "jobs/save_errors.h"
#include "shell/messages.h"
#include "shell/update_services.h"
#include "state/app_state.h"
#include "zelphar/text_format.h"
#include "zelphar/utf8.h"

namespace zelphar {

namespace {

struct ExportInputs {
  ExportRequest request;
  std::vector<uint8_t> classes, range_flags;
  PointSource source;
  JobProgress progress;
  std::shared_ptr<std::atomic<uint64_t>> file_index;
  RepaintFn repaint;
};

// Files written side by side from one pass over a LAS/LAZ source: each LAZ writer gathers
// up to 1.6 million records before it compresses them, so ten at once stay within the
// size of a large cloud's own arrays.
constexpr size_t kClassesPerPass = 10;

// A class that cannot be written stops the export; the files written before it stay.
ExportOutcome export_class_by_class(const ExportInputs& in) {
  ExportOutcome out;
  ExportedFiles& written = out.written;
  auto stop = [&out](const Error& e) {
    out.failure = e.text;
    return out;
  };
  for (size_t i = 0; i < in.request.classes.size(); ++i) {
    const auto& [code, name] = in.request.classes[i];
    in.file_index->store(i, std::memory_order_relaxed);
    Result<std::vector<uint8_t>> selection = class_export_selection(in.classes, in.range_flags, code);
    if (!selection) return stop(selection.err());
    Result<std::filesystem::path> path =
        export_file_path(utf8_path(in.request.folder), in.request.stem, name, in.request.text);
    if (!path) return stop(path.err());
    Result<uint64_t> points = write_points(in.source, *path, in.classes, &*selection,
                                           progress_store_pair_repaint(in.progress, in.repaint));
    if (!points) return stop(points.err());
    written.emplace_back(path_utf8(*path), *points);
  }
  return out;
}

// Points in the range, by class code.
std::array<uint64_t, 256> range_class_counts(const ExportInputs& in) {
  std::array<uint64_t, 256> counts{};
  const size_t n = std::min(in.classes.size(), in.range_flags.size());
  for (size_t i = 0; i < n; ++i)
    if (in.range_flags[i] == 1) ++counts[in.classes[i]];
  return counts;
}

// The same files and the same outcome as class by class, the source read once for every
// few classes: reading a compressed source costs several times what writing one class does.
ExportOutcome export_from_source(const ExportInputs& in) {
  ExportOutcome out;
  const auto& items = in.request.classes;
  const std::array<uint64_t, 256> counts = range_class_counts(in);
  const size_t n = std::min(in.classes.size(), in.range_flags.size());
  std::vector<std::filesystem::path> chosen;
  std::vector<uint8_t> route(in.classes.size());
  for (size_t next = 0; next < items.size();) {
    const size_t first = next;
    std::array<uint8_t, 256> target{};
    target.fill(kNoSplitTarget);
    std::vector<std::filesystem::path> paths;
    std::optional<std::string> stop;
    for (; next < items.size() && paths.size() < kClassesPerPass; ++next) {
      const auto& [code, name] = items[next];
      if (target[code] != kNoSplitTarget) break;  // a class listed twice takes a pass of its own
      if (counts[code] == 0) {
        stop = kSaveNothingText;
        break;
      }
      Result<std::filesystem::path> path =
          export_file_path(utf8_path(in.request.folder), in.request.stem, name, false, chosen);
      if (!path) {
        stop = path.err().text;
        break;
      }
      target[code] = static_cast<uint8_t>(paths.size());
      paths.push_back(*path);
      chosen.push_back(std::move(*path));
    }
    if (!paths.empty()) {
      in.file_index->store(first, std::memory_order_relaxed);
      std::fill(route.begin(), route.end(), kNoSplitTarget);
      for (size_t i = 0; i < n; ++i)
        if (in.range_flags[i] == 1) route[i] = target[in.classes[i]];
      const SplitSaveOutcome pass = save_las_split_from_source(
          utf8_path(*in.source.source_path), paths, in.classes, route, in.source.imported,
          progress_store_pair_repaint(in.progress, in.repaint));
      for (size_t k = 0; k < pass.written.size(); ++k)
        out.written.emplace_back(path_utf8(paths[k]), pass.written[k]);
      if (pass.failure) stop = pass.failure->text;
    }
    if (stop) {
      out.failure = std::move(stop);
      return out;
    }
  }
  return out;
}

ExportOutcome export_by_class_job_body(const ExportInputs& in) {
  if (in.source.source_path && !in.request.text) return export_from_source(in);
  return export_class_by_class(in);
}

// Every point when there is no range: left empty here, filled in on the job's thread, as
// touching a byte per point of a large cloud would hold up the window's frame.
std::vector<uint8_t> range_flags_of(const PointCloud& cloud, const std::optional<Region>& range) {
  if (!range) return {};
  std::vector<uint8_t> flags(cloud.size(), 0);
  const Result<IndexList> inside = select_in_region(cloud, *range, all_classes_mask());
  if (inside)
    for (uint32_t i : *inside) flags[i] = 1;
  return flags;
}

}  // namespace

bool start_export_by_class_job(AppState& app, UpdateServices& s, ExportRequest request) {
  if (app.jobs.export_files || !app.work.cloud) return false;
  JobProgress progress = make_job_progress();
  auto file_index = std::make_shared<std::atomic<uint64_t>>(0);
  const uint64_t files = request.classes.size();
  std::vector<uint8_t> flags =
      request.range_mask ? std::move(*request.range_mask) : range_flags_of(*app.work.cloud, request.range);
  const bool text = request.text;
  ExportInputs in{
      std::move(request), app.work.cloud->classes, std::move(flags), point_source_of(app, text), progress,
      file_index,         s.open.repaint};
  auto [sender, receiver] = make_channel<ExportOutcome>();
  const bool not_started = start_job(
                               app.jobs.threads, cancel_cell_of(progress), std::move(in), std::move(sender),
                               [](ExportInputs& in) {
                                 if (in.range_flags.empty()) in.range_flags.assign(in.classes.size(), 1);
                                 return export_by_class_job_body(in);
                               },
                               [](ExportInputs&&, const std::string& text) {
                                 return ExportOutcome{{}, text};
                               },
                               kExportInternalFailureText, s.open.repaint)
                               .has_value();
  if (not_started) {
    show_message(app, kJobStartFailedText);
    return false;
  }
  app.jobs.export_files = ExportJobHandle{std::move(receiver), progress, file_index, files};
  return true;
}

std::string export_outcome_text(const ExportOutcome& outcome) {
  std::string text;
  if (outcome.failure) {
    text = save_error_text(*outcome.failure);
    if (outcome.written.empty()) return text;
    text += format_text("\n\nここまでに書き出したファイル（{} 個）は残っています:\n", outcome.written.size());
  } else {
    text = format_text("{} 個のファイルに書き出しました（分類ごとに別のファイルです）。\n",
                       outcome.written.size());
  }
  for (const auto& [file, points] : outcome.written) text += format_text("{} 点: {}\n", points, file);
  return text;
}

void poll_export_job(AppState& app, UpdateServices&, FrameRequests&) {
  if (!app.jobs.export_files) return;
  ExportOutcome outcome{{}, std::string()};
  if (app.jobs.export_files->receiver.try_receive(outcome) != Poll::Message) return;
  app.jobs.export_files.reset();
  app.messages.pending_message = export_outcome_text(outcome);
}

}  // namespace zelphar
