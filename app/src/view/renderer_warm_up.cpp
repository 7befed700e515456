/*
 * Decides from the running load's subset guess and the renderer's state whether throwaway points
 * are worth drawing, and how many.
 */
#include "view/renderer_warm_up.h"

#include <algorithm>

#include "state/app_state.h"

namespace zelphar {

std::optional<uint64_t> renderer_warm_up_points(const AppState& app, bool software_renderer,
                                                uint64_t drawn_points) {
  const std::shared_ptr<SubsetGuess>& guess = app.view.subset_guess;
  if (!app.jobs.load || !guess || drawn_points != 0 || !software_renderer) return std::nullopt;
  const uint64_t count = guess->count, shown = std::min(count, guess->size);
  // Showing 100,000 points needs a load of at least 800,000.
  if (shown < kWarmUpMinPoints || count / kWarmUpLoadRatio < shown) return std::nullopt;
  return shown;
}

}  // namespace zelphar
