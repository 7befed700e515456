#pragma once
// What the 3-D view does with the pointer besides navigating: the drawn selection, the
// range shapes, clicks by tool (points, measuring, the take-off point, drawing lines),
// the double click, Escape, the snap search and the throttled hover pick. GUI-free: the
// view feeds it one frame's response and keys; commands it needs go to `out`.

#include <optional>
#include <vector>

#include "commands/command.h"
#include "view/view_coords.h"
#include "view/view_response.h"

namespace zelphar {

struct AppState;

inline constexpr size_t kMaxPolygonClicks = 64;
inline constexpr size_t kMaxFreehandPoints = 5000;
inline constexpr float kFreehandStep = 3;
inline constexpr float kAxisArrowInset = 60;
inline constexpr float kAxisArrowClickRadius = 46;
inline constexpr float kHoverMinMove = 0.5f;
inline constexpr int64_t kHoverPickIntervalMs = 120;
inline constexpr double kMinRangeSide = 0.000001;
inline constexpr size_t kMeasurePickLimits[] = {2, 3, 1000, 1000};  // by measuring kind
inline constexpr double kTopViewPitch = 89.9;

struct ToolKeys {
  bool escape = false, enter = false, shift = false;
};

struct ToolInput {
  ViewResponse response;
  std::optional<ScreenPoint> pointer;  // the pointer's position, also outside the view
  ToolKeys keys;
  double now = 0;  // seconds
};

// One frame's tool and click input, in the frame the App stored this frame.
void handle_view_tools(AppState& app, const ToolInput& in, std::vector<Command>& out);

// The pieces, in the order the frame runs them.
void selection_stroke_input(AppState& app, const ToolInput& in, const ViewFrame& frame,
                            std::vector<Command>& out);
void range_shape_input(AppState& app, const ToolInput& in, std::vector<Command>& out);
void click_input(AppState& app, const ToolInput& in, const ViewFrame& frame, std::vector<Command>& out);
void snap_hover(AppState& app, const ToolInput& in, const ViewFrame& frame);
void tin_hover(AppState& app, const ToolInput& in, const ViewFrame& frame);
void cut_hover(AppState& app, const ToolInput& in, const ViewFrame& frame);
// Whether the snap search runs: drawing a line, or moving a grabbed vertex.
bool snapping(const AppState& app);
void escape_input(AppState& app, const ToolInput& in);
void hover_pick(AppState& app, const ToolInput& in, const ViewFrame& frame);

// The measuring click: a complete measurement starts again, a repeated pick is dropped.
void add_measure_pick(std::vector<uint32_t>& picks, uint8_t kind, uint32_t id);
// "離陸地点の標高を {:.2} m にしました" once the route takes the point; false leaves it pending.
bool set_takeoff_point(AppState& app, size_t route, uint32_t id);

}  // namespace zelphar
