#pragma once
// The TIN edit tools in the 3-D view: the element under the cursor for the tool in use,
// the click that edits the active TIN (each edit one step of the undo history), and the
// hole rim 穴埋め highlights.

#include <cstdint>
#include <map>
#include <optional>
#include <vector>

#include "state/view_tools.h"
#include "view/view_coords.h"
#include "view/view_pick.h"

namespace zelphar {

struct AppState;

inline constexpr double kTinEdgePickRadius = 8;
inline constexpr size_t kMaxRimWalk = 50'000;

// Edges: the nearest within 8 points, a later one winning a tie; vertices the same within
// 10; faces: the nearest of those under the cursor by mean depth, the first winning a tie.
TinHover pick_tin_element(const AppState& app, ScreenPoint cursor, const ViewFrame& frame);

// Applies the tool to the element at the click; the analysis message says what happened.
void fill_tin_hole(AppState& app, ScreenPoint cursor, const ViewFrame& frame);

// The closed rim through the boundary edge (a, b), walked along the rim-neighbour map;
// [a, b] when a rim vertex has other than two neighbours or the walk grows too long.
std::vector<uint32_t> walk_hole_rim(const std::map<uint32_t, std::vector<uint32_t>>& neighbours, uint32_t a,
                                    uint32_t b);

// The hover work of the TIN tools: the element under the cursor and the rim of 穴埋め.
void tin_hover_update(AppState& app, std::optional<ScreenPoint> cursor, const ViewFrame& frame);

}  // namespace zelphar
