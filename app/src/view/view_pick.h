#pragma once
// The App's side of picking and of the drawn-shape test: which points the view draws
// (candidates, class visibility, the clip range with its height band) and the picks that
// clicks, hovering and the tools ask for.

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "view/region_test.h"
#include "view/view_coords.h"
#include "zelphar/pick.h"
#include "zelphar/region.h"

namespace zelphar {

struct AppState;

// Pick radii in points.
inline constexpr float kHoverPickRadius = 6;
inline constexpr float kClickPickRadius = 8;
inline constexpr float kTinVertexPickRadius = 10;
inline constexpr float kOrbitPivotPickRadius = 12;
inline constexpr float kSelfTestPickRadius = 30;

// The points the renderer draws.
std::span<const uint32_t> shown_candidates(const AppState& app);
// All 1, then each class-table row's visible flag.
ClassMask class_visibility(const AppState& app);
// Visible and selectable: the classes a drawn selection takes.
ClassMask selectable_classes(const AppState& app);
// The clip range with its height band (made relative to the origin) and inside choice.
std::optional<Region> clip_region(const AppState& app);

std::optional<uint32_t> pick_point_at_cursor(const AppState& app, ScreenPoint cursor, const ViewFrame& frame,
                                             float radius);
// The given index, else the point within the click radius.
std::optional<uint32_t> pick_index_or_else(std::optional<uint32_t> given, const AppState& app,
                                           ScreenPoint cursor, const ViewFrame& frame);
// The given position, else that of the point within the click radius (relative to the origin).
std::optional<Vec3d> pick_position_or_else(std::optional<Vec3d> given, const AppState& app,
                                           ScreenPoint cursor, const ViewFrame& frame);

// The shown points inside the drawn shape (screen points) and the clip range: of the
// visible and selectable classes when adding, of the visible ones when removing.
Result<std::vector<uint32_t>> points_in_drawn_shape(const AppState& app, uint8_t kind,
                                                    std::span<const ScreenPoint> stroke,
                                                    const ViewFrame& frame, bool adds = true);
// Adds the points to the selection mask (grown to the cloud's size) or removes them.
void apply_selection(std::vector<uint8_t>& selection_mask, size_t point_count, std::span<const uint32_t> ids,
                     bool adds);

}  // namespace zelphar
