#pragma once
// The tool windows beside the 3-D view (TIN, density, drawing layers): each shown while
// its open flag is set. Their fields edit the pages' settings in place; their buttons
// queue commands.

#include <vector>

#include "commands/command.h"

namespace zelphar {

struct AppState;
struct ToolTabs;
struct OverlayState;
struct CadLayer;

struct ToolWindowFrame {
  const AppState& state;
  ToolTabs& tabs;
  OverlayState& overlays;
  std::vector<Command>& commands;
};

void show_tool_windows(ToolWindowFrame& frame);

void draw_tin_info_window(ToolWindowFrame& frame);
void draw_tin_create_window(ToolWindowFrame& frame);
void draw_tin_result_window(ToolWindowFrame& frame);
void draw_density_create_window(ToolWindowFrame& frame);
void draw_density_result_window(ToolWindowFrame& frame);
void draw_new_layer_window(ToolWindowFrame& frame);
void draw_move_line_window(ToolWindowFrame& frame);
void draw_filter_window(ToolWindowFrame& frame);
void draw_invalid_points_window(ToolWindowFrame& frame);
void draw_measurement_window(ToolWindowFrame& frame);
void draw_flight_route_window(ToolWindowFrame& frame);
void draw_change_class_window(ToolWindowFrame& frame);
void draw_colour_move_window(ToolWindowFrame& frame);

// 線の太さ of one layer, for the drawing-layer list.
void line_width_row(CadLayer& layer);

}  // namespace zelphar
