#pragma once
// The overlay tools' state beside the work: the drawing line picked, the layer new lines
// go to, the layer-name field of the layer windows, the flight route waiting for its
// take-off click, and the open flags of the overlay windows.

#include <cstddef>
#include <optional>
#include <string>

namespace zelphar {

struct LineRef {
  size_t layer = 0, line = 0;
  friend bool operator==(const LineRef&, const LineRef&) = default;
};

struct OverlayState {
  std::optional<LineRef> selected_line;
  std::optional<std::string> target_layer;  // the layer drawn lines go to
  std::string layer_name_text;              // kept between openings of the layer windows
  std::optional<size_t> take_off_route;     // the route whose take-off place is clicked next
  bool new_layer_window = false, move_line_window = false, flight_route_window = false;
};

}  // namespace zelphar
