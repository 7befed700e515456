#pragma once
// The TIN windows' rules and texts: 三角網作成, 三角網の結果 and 三角網.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "state/tool_tabs.h"
#include "zelphar/tin_build.h"

namespace zelphar {

struct AppState;

inline constexpr double kTinGridMin = 0.01, kTinGridMax = 1000;
inline constexpr double kTinEdgeMin = 0.02, kTinEdgeMax = 10000;
inline constexpr const char* kCoarseTinText = "画面は粗くした三角網です（面積・土量は細かい三角網で計算）";

// A failed build's message, shown under the buttons that started it.
bool is_failure_message(const std::string& message);

// Cut and fill of the whole TIN against `base` (local height), recomputed only when the
// TIN's generation or the base changed since the last call.
CutFill cached_cut_fill(std::optional<CutFillCache>& cache, const TinData& tin, double base);

// The figure lines of 三角網の結果 above the base field, and the volume lines below it.
std::vector<std::string> tin_figure_lines(const TinData& tin, double origin_z);
std::vector<std::string> tin_volume_lines(const CutFill& volumes);

std::optional<uint64_t> active_tin_generation(const AppState& app);
// After a build from 三角網作成: a newly installed TIN closes it and opens 三角網の結果.
void show_tin_result_if_new(AppState& app, std::optional<uint64_t> generation_before);

}  // namespace zelphar
