#pragma once
// The overlays of the App's results: measurements with their labels and flight routes with their take-off
// point and waypoints.

#include <imgui.h>

#include <span>

#include "view/paint_kit.h"
#include "view/view_coords.h"

namespace zelphar {

struct AppState;

// A distance between two world points: legs and the vertical label when their heights
// differ, the segment, its ends and its value.
void paint_measure_segment(ImDrawList* dl, const ViewFrame& f, const ViewOrigin& o, const Vec3d& p1,
                           const Vec3d& p2, double value, PaintColour c, bool saved, size_t index);
// An angle (1), length (2) or area (3) over world points.
void paint_measurement(ImDrawList* dl, const ViewFrame& f, const ViewOrigin& o, uint8_t kind,
                       std::span<const Vec3d> points, PaintColour c, bool saved, size_t index);

// The registered measurements (drawn into the view's measurement image).
void paint_registered_measurements(ImDrawList* dl, const AppState& app, const ViewFrame& f);
// The measurement being picked, painted every frame over the registered ones.
void paint_measurement_in_progress(ImDrawList* dl, const AppState& app, const ViewFrame& f);
void paint_flight_routes(ImDrawList* dl, const AppState& app, const ViewFrame& f);

}  // namespace zelphar
