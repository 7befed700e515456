#pragma once
// The overlay tools' state beside the work: the line being drawn, the drawing line
// picked and its grabbed vertex, the layer new lines go to, the line tools' modes, the
// layer-name field of the layer windows and the open flags of the overlay windows.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "state/borvane_state.h"
#include "zelphar/overlay_records.h"

namespace zelphar {

struct LineRef {
  size_t layer = 0, line = 0;
  friend bool operator==(const LineRef&, const LineRef&) = default;
};

// The swap and each layer's breakline flag before a change, to put back when the TIN
// rebuild after it fails, or to hold a change that waits for the user's answer.
struct BreaklineState {
  bool swap_xy = false;
  std::vector<uint8_t> flags;
};

// What the drawing tools keep between frames besides the layers themselves.
struct DrawingEditState {
  std::optional<std::string> line_target_layer;
  std::optional<BreaklineState> parked_breakline_change;
  std::vector<Vec3d> drawn_line;  // local frame
  std::optional<LineRef> selected_line;
  std::optional<size_t> grabbed_vertex;
  std::optional<Vec3d> pending_vertex_move;  // drawing coordinates
};

enum class LineTool : uint8_t { None, Edit, Cut };

// An underlay's choices in the overlay panel.
struct UnderlaySettings {
  bool visible = true, draped = false, swap_east_north = false;
  float opacity = 1;
  double height_offset = 0, flat_height = 0;  // 高さのずれ while draped, 貼る高さ while flat
  bool redrape = false;                       // 読み直す: the ground heights again
};

// The line tools' modes, as the tool panel switches them (one at a time).
struct LineToolModes {
  bool edit = false;          // 線を修正: a click picks a line
  bool vertex_move = false;   // 点を移動: a click grabs, the next places
  bool layer_change = false;  // レイヤ変更
  bool cut = false;           // 線を切断
};

struct OverlayState {
  DrawingEditState drawing;
  LineToolModes line_tools;
  std::string layer_name_text;  // kept between openings of the layer windows
  bool new_layer_window = false, move_line_window = false, flight_route_window = false;
  bool auto_breaklines_after_import = false;  // 自動作成 started the import that runs
  BorvaneLinkState borvane;                   // the Borvane連携 window
};

}  // namespace zelphar
