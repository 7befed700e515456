/*
 * Decides what a filter run's marks turn into and which run follows, with the chain's progress
 * kept in the caller's `FilterChainState`. `start_filter_run` builds the run for the current step,
 * and `apply_filter_result` consumes its marks and either advances `step` or returns the chain to
 * idle. The two must alternate while a chain runs, since the marks are applied to whatever step
 * the state names at that moment.
 */
#include "jobs/filter_results.h"

#include <utility>

namespace zelphar {

namespace {

bool is_chain_kind(FilterKind kind) {
  return kind == FilterKind::Chain || kind == FilterKind::FeatureChain;
}

FilterRun run_for(FilterKind kind, std::optional<uint8_t> step, const FilterParams& params,
                  const std::optional<Region>& target, const ClassMask& visibility) {
  FilterRun run;
  // Inside a chain the step dictates both the tool and its parameters; the selected kind counts
  // only without a step.
  run.kind = step ? chain_step_info(*step).kind : kind;
  run.chain_step = step;
  run.params = step ? chain_step_params(*step, params) : params;
  run.target = target;
  run.visibility = visibility;
  return run;
}

void end_chain(FilterChainState& chain) {
  chain.running = false;
  chain.step = 0;
  chain.texts.clear();
}

FilterApplied apply_chain_step_result(FilterChainState& chain, const ChainStepRun& run, PointCloud& cloud,
                                      ClassEditHistory& history, std::vector<uint8_t>& selection_mask,
                                      const FilterParams& params) {
  FilterApplied out;
  chain.texts.push_back(apply_chain_step(history, cloud, chain.step, run));
  // The marks have become class moves, so no selection is left over from them.
  selection_mask.clear();
  out.classes_changed = true;
  const std::optional<uint8_t> next = next_chain_step(chain.step, params.chain_floating_last != 0);
  if (next) {
    chain.step = *next;
    out.start_next_step = true;
    return out;
  }
  // The summary is built before `end_chain`, which clears the texts it reads.
  out.message = chain_finished_message(chain.first_step, chain.texts);
  out.chain_finished = true;
  end_chain(chain);
  return out;
}

FilterApplied apply_single_tool_result(const ChainStepRun& run, const PointCloud& cloud,
                                       std::vector<uint8_t>& selection_mask, bool filter_page_shown) {
  FilterApplied out;
  out.marked = run.marks.size();
  selection_mask = mark_mask_of(run.marks, cloud.size());
  out.selection_changed = true;
  out.message = single_tool_message(out.marked);
  // With 3 marks and the filter page shown the window opens; with 0 marks, or another page in
  // front, it stays as it was.
  out.open_invalid_window = filter_page_shown && out.marked > 0;
  return out;
}

}  // namespace

Result<FilterStart> start_filter_run(FilterChainState& chain, FilterKind selected, const FilterParams& params,
                                     const std::optional<Region>& target, const ClassMask& visibility,
                                     PointCloud& cloud, ClassEditHistory& history) {
  FilterStart start;
  // A running chain skips this block, so selecting another tool midway neither restarts nor
  // diverts it.
  if (!chain.running && is_chain_kind(selected)) {
    const bool features = selected == FilterKind::FeatureChain;
    if (features) {
      // The reset comes before any chain field is set, so a refusal leaves the chain idle.
      Result<uint64_t> reset = reset_feature_classes(history, cloud, target, visibility);
      if (!reset) return reset.err();
      start.classes_reset = *reset;
    }
    chain.running = true;
    chain.first_step = features ? kFeatureChainFirstStep : kGroundChainFirstStep;
    chain.step = chain.first_step;
    chain.texts.clear();
  }
  start.run = run_for(selected, chain.running ? std::optional<uint8_t>(chain.step) : std::nullopt, params,
                      target, visibility);
  return start;
}

FilterApplied apply_filter_result(FilterChainState& chain, FilterMarks marks, PointCloud& cloud,
                                  ClassEditHistory& history, std::vector<uint8_t>& selection_mask,
                                  const FilterParams& params, bool filter_page_shown) {
  if (!marks) {
    // Also reached for a single tool, where the chain is already idle and this changes nothing
    // that matters. The selection mask keeps its earlier marks.
    end_chain(chain);
    FilterApplied out;
    out.message = chain_failure_message(filter_failure_text(marks.err()));
    return out;
  }
  if (chain.running) return apply_chain_step_result(chain, *marks, cloud, history, selection_mask, params);
  return apply_single_tool_result(*marks, cloud, selection_mask, filter_page_shown);
}

std::string filter_failure_text(const Error& error) {
  // `run_filter_job` returns an empty text when it could not even allocate its message.
  return error.text.empty() ? std::string(kFilterInternalFailureText) : error.text;
}

}  // namespace zelphar
