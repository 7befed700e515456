/*
 * Runs a filter on a job thread while the job owns the point cloud, and takes both back on the UI
 * thread. `run_filter_tool` moves the cloud out of `app.work` into the job, so `app.work.cloud`
 * stays empty until `poll_filter_job` restores it and applies the marks. For an automatic chain
 * the poll starts the next step itself, so one user command can pass through this pair of
 * functions several times. The shared progress cells let the UI cancel a run whose inputs it no
 * longer holds.
 */
#include "jobs/filter_job.h"

#include <utility>

#include "commands/cloud_install.h"
#include "shell/update_services.h"
#include "state/app_state.h"
#include "state/range_region.h"

namespace zelphar {

namespace {

FilterMarks run_unguarded(const PointCloud& cloud, const FilterRun& run, ProgressCells& cells,
                          uint64_t tile_points) {
  if (run.chain_step) {
    return run_chain_step(cloud, *run.chain_step, run.params, run.target, run.visibility, cells, tile_points);
  }
  MarkResult marks =
      run_filter_with(cloud, run.kind, run.params, run.target, run.visibility, cells, tile_points);
  if (!marks) return marks.err();
  // A single tool has no candidates to report, so that part stays empty and both kinds of run
  // share one result type.
  return ChainStepRun{{}, std::move(*marks)};
}

}  // namespace

FilterMarks run_filter_job(const PointCloud& cloud, const FilterRun& run, ProgressCells& cells,
                           uint64_t tile_points) noexcept {
  // Made before the run, so that reporting a failed allocation needs no allocation.
  std::optional<FilterMarks> failure;
  try {
    failure.emplace(Error{kFilterInternalFailureText});
    return run_unguarded(cloud, run, cells, tile_points);
  } catch (...) {
    if (failure) return std::move(*failure);
    // Reached only when building the failure text itself threw, which leaves `failure` unset.
    return Error{};  // an empty text: the applier words it (filter_failure_text)
  }
}

}  // namespace zelphar

namespace zelphar {

namespace {

struct FilterJobInputs {
  std::unique_ptr<PointCloud> cloud;
  FilterRun run;
  std::shared_ptr<ProgressCells> cells;
  uint64_t tile_points = kDefaultTilePoints;
  FilterMarks failure = Error{kFilterInternalFailureText};  // made here: reporting needs no allocation
};

uint64_t tile_points_of(const AppState& app) {
  // A zero in the self-test plan means no override.
  return app.selftest.plan.tile_points ? app.selftest.plan.tile_points : kDefaultTilePoints;
}

}  // namespace

void run_filter_tool(AppState& app, UpdateServices& s) {
  if (app.jobs.filter || !app.work.cloud) return;
  const FilterTab& tab = app.tabs.of<FilterTab>();
  // The core's chain steps record into a history of their own; their edits join the
  // program's one history as they are made.
  ClassEditHistory made;
  // Settings, range and visible classes are read afresh at each start, so a change made while one
  // chain step runs takes effect from the next step.
  Result<FilterStart> start =
      start_filter_run(app.jobs.filter_chain, tab.kind, tab.params, range_region(app.tabs.of<ClipTab>()),
                       visible_classes(app.work.class_table), *app.work.cloud, made);
  // Must come before the cloud is moved into the job below, because its class count is read here.
  record_applied_class_edits(app.work.edits, app.work.cloud->classes.size(), std::move(made));
  if (!start) {
    app.jobs.filter_chain = {};
    app.messages.operation_message = start.err().text;
    return;
  }
  if (start->classes_reset > 0) show_changed_classes(app, s.view);

  auto cells = std::make_shared<ProgressCells>();
  auto [sender, receiver] = make_channel<FilterJobOutcome>();
  FilterJobInputs inputs{std::make_unique<PointCloud>(std::move(*app.work.cloud)), start->run, cells,
                         tile_points_of(app)};
  app.work.cloud.reset();  // the job has the points until its result is applied
  // `start_job` gives the inputs back when no thread starts, which is the only way to recover the
  // cloud at that point. The failure handler likewise returns the cloud with the error prepared in
  // the inputs.
  std::optional<FilterJobInputs> not_started = start_job(
      app.jobs.threads, [cells] { cells->cancel.store(true, std::memory_order_relaxed); }, std::move(inputs),
      std::move(sender),
      [](FilterJobInputs& in) {
        FilterMarks marks = run_filter_job(*in.cloud, in.run, *in.cells, in.tile_points);
        return FilterJobOutcome{std::move(in.cloud), std::move(marks)};
      },
      [](FilterJobInputs&& in, const std::string&) {
        return FilterJobOutcome{std::move(in.cloud), std::move(in.failure)};
      },
      kFilterInternalFailureText, s.open.repaint);
  if (not_started) {
    // The cloud returns to the work before anything is reported, and the chain goes idle so that
    // the next run starts from its first step.
    app.work.cloud = std::move(*not_started->cloud);
    app.jobs.filter_chain = {};
    app.messages.operation_message = kJobStartFailedText;
    return;
  }
  app.jobs.filter = FilterJobHandle{std::move(receiver), cells, filter_tool_titles(start->run.kind).title};
}

void poll_filter_job(AppState& app, UpdateServices& s, FrameRequests& r) {
  if (!app.jobs.filter) return;
  FilterJobOutcome outcome;
  const Poll got = app.jobs.filter->receiver.try_receive(outcome);
  if (got == Poll::Empty) {
    r.repaint_after(kJobPollMs);
    return;
  }
  app.jobs.filter.reset();
  // Restored before any result is looked at, so a failed or cancelled filter still leaves the
  // user's points in place. A closed channel delivers no outcome, and the pointer is then null.
  if (outcome.cloud) app.work.cloud = std::move(*outcome.cloud);
  if (got == Poll::Closed || !app.work.cloud) {
    app.jobs.filter_chain = {};
    app.messages.operation_message = chain_failure_message(kFilterInternalFailureText);
    return;
  }

  FilterTab& tab = app.tabs.of<FilterTab>();
  ClassEditHistory made;
  // Has to run while `selection_mask` still holds the old marks: applying the result replaces or
  // clears them.
  keep_whole_flags(app.work.flag_undo, app.work.selection_mask, app.work.cloud->size());
  const FilterApplied applied =
      apply_filter_result(app.jobs.filter_chain, std::move(outcome.marks), *app.work.cloud, made,
                          app.work.selection_mask, tab.params, app.tabs.current == ToolTab::Filter);
  record_applied_class_edits(app.work.edits, app.work.cloud->classes.size(), std::move(made));
  if (applied.message) app.messages.operation_message = *applied.message;
  if (applied.classes_changed) {
    show_counted_classes(app, s.view);  // the step's apply has counted the classes
  } else if (applied.selection_changed) {
    refresh_point_display(app, s.view);
  }
  if (applied.open_invalid_window) tab.invalid_window_open = true;
  // Works only because the slot was emptied and the cloud put back above; `run_filter_tool`
  // returns at once otherwise.
  if (applied.start_next_step) run_filter_tool(app, s);
}

}  // namespace zelphar
