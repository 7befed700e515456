#pragma once
// A software rasteriser takes the memory for its bins from the system on its first large
// draws, which then cost a third more (see Renderer::warm_up): the rule for reserving it
// with throwaway points while a load runs.

#include <cstdint>
#include <optional>

namespace zelphar {

struct AppState;

inline constexpr uint64_t kWarmUpMinPoints = 100'000;
inline constexpr uint64_t kWarmUpLoadRatio = 8;  // loading a point costs about an eighth of drawing one

// The points to draw now; none when it is not worth it. The warm-up blocks the UI thread
// for about as long as drawing the display subset, so it runs only on a software
// rasteriser that draws nothing yet, while a load of many times as many points works.
std::optional<uint64_t> renderer_warm_up_points(const AppState& app, bool software_renderer,
                                                uint64_t drawn_points);

}  // namespace zelphar
