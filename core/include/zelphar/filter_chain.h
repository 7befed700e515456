#pragma once
// The two automatic chains: which tool each step runs, how a step's marks become class
// edits with undo, and the texts the user reads; and how a single tool's marks become
// the mark mask.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "zelphar/edit.h"
#include "zelphar/filter.h"

namespace zelphar {

// Steps 1–4 belong to the ground chain (kind 0), steps 11–15 to the feature chain (kind 18).
inline constexpr uint8_t kGroundChainFirstStep = 1;
inline constexpr uint8_t kFeatureChainFirstStep = 11;

struct ChainStepInfo {
  FilterKind kind = FilterKind::FloatingGround;
  uint8_t new_class = 1;  // class of the marks (step 1: of the marks; the rest become 2)
};

ChainStepInfo chain_step_info(uint8_t step);

// The job's copy of the settings for a step: the band steps get their band.
FilterParams chain_step_params(uint8_t step, const FilterParams& params);

// A step's marks together with the candidates the tool ran on: step 1 gives class 2 to
// exactly those candidates it did not mark, whatever the view shows by the time the
// result arrives.
struct ChainStepRun {
  IndexList candidates;
  std::vector<uint32_t> marks;
};

Result<ChainStepRun> run_chain_step(const PointCloud& cloud, uint8_t step, const FilterParams& params,
                                    const std::optional<Region>& target, const ClassMask& visibility,
                                    ProgressCells& cells, uint64_t tile_points);

// Writes a step's marks into the classes with undo and recounts the class histogram;
// returns the step text.
std::string apply_chain_step(ClassEditHistory& history, PointCloud& cloud, uint8_t step,
                             const ChainStepRun& run);

// The step after `step`, or none when the chain ends there.
std::optional<uint8_t> next_chain_step(uint8_t step, bool chain_floating_last);

std::string chain_finished_message(uint8_t first_step, const std::vector<std::string>& step_texts);
std::string chain_failure_message(const std::string& failure);

// The feature chain's start: visible candidates of classes 3, 4, 5, 6 and 14 go back to
// class 1 (one undo entry). The count changed, or the error text of a bad range.
Result<uint64_t> reset_feature_classes(ClassEditHistory& history, PointCloud& cloud,
                                       const std::optional<Region>& target, const ClassMask& visibility);

// A whole chain run here and now (for tests and benchmarks; the program runs one step
// per job). The finished message, or the failure message.
Result<std::string> run_chain_to_end(ClassEditHistory& history, PointCloud& cloud, uint8_t first_step,
                                     const FilterParams& params, const std::optional<Region>& target,
                                     const ClassMask& visibility, ProgressCells& cells, uint64_t tile_points);

// A single tool's result: the mark mask of the cloud and the message.
std::vector<uint8_t> mark_mask_of(std::span<const uint32_t> marks, size_t point_count);
std::string single_tool_message(size_t marks);

}  // namespace zelphar
