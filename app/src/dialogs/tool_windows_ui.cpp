#include "dialogs/tool_windows.h"

namespace zelphar {

void show_tool_windows(ToolWindowFrame& f) {
  draw_tin_info_window(f);
  draw_tin_create_window(f);
  draw_density_create_window(f);
  draw_new_layer_window(f);
  draw_move_line_window(f);
  draw_filter_window(f);
  draw_invalid_points_window(f);
  draw_change_class_window(f);
  draw_colour_move_window(f);
  draw_density_result_window(f);
  draw_tin_result_window(f);
  draw_measurement_window(f);
  draw_flight_route_window(f);
}

}  // namespace zelphar
