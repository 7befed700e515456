#include "jobs/filter_job.h"

#include <utility>

namespace zelphar {

namespace {

FilterMarks run_unguarded(const PointCloud& cloud, const FilterRun& run, FilterJobCells& cells,
                          uint64_t tile_points) {
  if (run.chain_step) {
    return run_chain_step(cloud, *run.chain_step, run.params, run.target, run.visibility, cells, tile_points);
  }
  MarkResult marks =
      run_filter_with(cloud, run.kind, run.params, run.target, run.visibility, cells, tile_points);
  if (!marks) return marks.err();
  return ChainStepRun{{}, std::move(*marks)};
}

}  // namespace

FilterMarks run_filter_job(const PointCloud& cloud, const FilterRun& run, FilterJobCells& cells,
                           uint64_t tile_points) noexcept {
  // Made before the run, so that reporting a failed allocation needs no allocation.
  std::optional<FilterMarks> failure;
  try {
    failure.emplace(Error{kFilterInternalFailureText});
    return run_unguarded(cloud, run, cells, tile_points);
  } catch (...) {
    if (failure) return std::move(*failure);
    return Error{};  // an empty text: the applier words it (filter_failure_text)
  }
}

}  // namespace zelphar
