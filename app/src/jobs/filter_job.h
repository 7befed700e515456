#pragma once
// The filter job: one tool, or one step of an automatic chain, over the whole cloud,
// which the job carries along and always sends back. `run_filter_job` is the thread's
// work, plain and synchronous; the start and the poll live with it.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "jobs/jobs.h"
#include "zelphar/filter.h"
#include "zelphar/filter_chain.h"

namespace zelphar {

inline constexpr const char* kFilterInternalFailureText = "フィルタの途中で予期しない問題が起きました";

// Everything a filter job needs besides the cloud; copied into the job whole.
struct FilterRun {
  FilterKind kind = FilterKind::RadiusNoise;  // the tool that runs (a chain step's own tool)
  std::optional<uint8_t> chain_step;          // set while an automatic chain runs
  FilterParams params;
  std::optional<Region> target;  // none: every plan position
  ClassMask visibility{};        // 1 = the class's points are candidates
};

// The marks of the run; for a chain step also the candidates the tool saw, so that the
// step's class moves are made on exactly those points.
using FilterMarks = Result<ChainStepRun>;

// Never throws and never changes the cloud: an internal failure of any kind (allocation
// included) becomes kFilterInternalFailureText, cancelling becomes "中断しました".
FilterMarks run_filter_job(const PointCloud& cloud, const FilterRun& run, ProgressCells& cells,
                           uint64_t tile_points) noexcept;

// What a filter job sends back: always the cloud it carried, with its marks or an error.
struct FilterJobOutcome {
  std::unique_ptr<PointCloud> cloud;
  FilterMarks marks = ChainStepRun{};
};

struct FilterJobHandle {
  Receiver<FilterJobOutcome> receiver;
  std::shared_ptr<ProgressCells> cells;
  std::string title;
};

struct AppState;
struct UpdateServices;
struct FrameRequests;

// The selected tool of the filter page, or the running chain's next step, on the cloud
// moved out of the work; refused while a filter job runs or without a cloud.
void run_filter_tool(AppState& app, UpdateServices& services);
// Puts the cloud back first, then applies the marks: the selection of a single tool, or
// a chain step's class changes with undo and the next step.
void poll_filter_job(AppState& app, UpdateServices& services, FrameRequests& requests);

}  // namespace zelphar
