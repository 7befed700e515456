#pragma once
// What the 3-D view's tools and the pages that switch them on ask of the work: choosing
// a tool, the selection by a drawn shape, registering a measurement, and finishing a range shape.

#include <string>

#include "commands/command.h"
#include "commands/layer_commands.h"
#include "shell/update_services.h"

namespace zelphar {

struct AppState;

inline constexpr const char* kDrawnShapeName = "引いた形";
inline constexpr double kMinSectionLength = 0.000001;
inline constexpr double kMinSectionWidth = 0.01;

void choose_select_shape(AppState& app, const ChooseSelectShape& c);
void choose_clip_shape(AppState& app, ClipShape shape);
void start_measuring(AppState& app, uint8_t kind);
void stop_measuring(AppState& app);
void set_line_drawing(AppState& app, bool on);

// "{shape}の {n} 点を選びました" / "...点の選びを外しました", with the candidates' note
// when the view draws fewer points than the cloud holds.
std::string selection_message(const std::string& shape, size_t changed, bool adds, size_t shown,
                              size_t total);
// Adds the shown, visible and selectable points inside the stroke to the selection or
// removes them; needs 2 points for a rectangle or circle, 3 for the others.
void select_in_shape(AppState& app, const SelectInShape& c, const ViewUploads& view);

// A distance from 2 picks, an angle from 3, a length from 2 or more and an area from 3
// or more join the measurement lists; the picks start again. False when incomplete.
bool finish_measurement(AppState& app);

// The clicked range points (3 or more) become the range polygon and the tool ends.
bool close_range_polygon(AppState& app);
// The band of the section width around the segment becomes the range (inside) and the
// tool ends; unless the view is locked it is looked at across, in orthographic projection.
bool set_section_line(AppState& app, const PlanPoint& a, const PlanPoint& b);

}  // namespace zelphar
