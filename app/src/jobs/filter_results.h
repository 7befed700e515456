#pragma once
// What the program does with a filter job's result, and which job comes next: a single
// tool's marks become the mark mask; inside an automatic chain each step's marks become
// class moves with undo, a line of text, and either the next step or the summary.
//
// The chain is a small state machine driven from the UI thread:
//   idle --start_filter_run(kind 0 / 18)--> running at the first step
//   running at s --apply_filter_result(success)--> running at the next step, or idle
//   running at s --apply_filter_result(failure)--> idle (earlier steps stay, undoable)
// Each step is one job: start_filter_run gives its FilterRun, the job runs run_filter_job,
// and apply_filter_result takes the marks back. No thread, no window.

#include <optional>
#include <string>
#include <vector>

#include "jobs/filter_job.h"
#include "zelphar/edit.h"

namespace zelphar {

struct FilterChainState {
  bool running = false;
  uint8_t step = 0;                // the step whose job runs or runs next
  uint8_t first_step = 0;          // 1 for the ground chain, 11 for the feature chain
  std::vector<std::string> texts;  // one per finished step
};

struct FilterStart {
  FilterRun run;
  uint64_t classes_reset = 0;  // points the feature chain moved to class 1 before its first step
};

// The run for the selected tool, or for the chain's current step while a chain runs.
// Selecting kind 0 or 18 with no chain running starts that chain; kind 18 first moves the
// visible candidates of classes 3, 4, 5, 6 and 14 to class 1 with undo. Refused (nothing
// changed, chain idle) when the range cannot be used.
Result<FilterStart> start_filter_run(FilterChainState& chain, FilterKind selected, const FilterParams& params,
                                     const std::optional<Region>& target, const ClassMask& visibility,
                                     PointCloud& cloud, ClassEditHistory& history);

struct FilterApplied {
  std::optional<std::string> message;  // for operation_message; none while a chain goes on
  bool classes_changed = false;        // recount the class list and redraw the points
  bool selection_changed = false;      // redraw the points
  bool start_next_step = false;        // call start_filter_run again and start its job
  bool chain_finished = false;
  bool open_invalid_window = false;  // the 無効点 window
  size_t marked = 0;                 // a single tool's marks
};

// `cloud` is the cloud the job carried, already back in the caller's hands; on a failure
// neither it nor the history is touched. `params` is the current settings (the chain's
// floating-ground-last flag decides whether the ground chain has a fourth step).
FilterApplied apply_filter_result(FilterChainState& chain, FilterMarks marks, PointCloud& cloud,
                                  ClassEditHistory& history, std::vector<uint8_t>& selection_mask,
                                  const FilterParams& params, bool filter_page_shown);

// The error text of a failed run as the user reads it.
std::string filter_failure_text(const Error& error);

}  // namespace zelphar
