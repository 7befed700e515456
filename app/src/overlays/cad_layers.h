#pragma once
// Drawing layers: their names, the colours of new layers, the exchange between drawing
// coordinates and the cloud's local frame, and the operations that add, change, delete
// and list layers. GUI-free: the overlay panel and the dialogs call these.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "commands/layer_commands.h"
#include "dialogs/layer_windows_logic.h"
#include "state/edit_history.h"
#include "state/overlay_state.h"
#include "state/record_lists.h"
#include "zelphar/class_table.h"
#include "zelphar/overlay_records.h"

namespace zelphar {

// How drawing coordinates meet the cloud's local frame: the cloud origin, the display z
// offset and the X/Y exchange of all drawing layers.
struct DrawingFrame {
  double origin_x = 0, origin_y = 0, z_offset = 0;
  bool swap_xy = false;
};

Vec3d drawing_to_local(const DrawingFrame& frame, const Vec3d& p);
Vec3d local_to_drawing(const DrawingFrame& frame, const Vec3d& p);

// The work's layers together with the records that point into them.
struct DrawingLayers {
  std::vector<CadLayer>& layers;
  DrawingEditState& edit;
  EditHistory& history;
};

// Trimmed of Unicode white space, cut to 60 characters; empty becomes "新しいレイヤ".
std::string requested_layer_name(std::string_view requested);
// The first palette colour no layer uses, else palette entry `count` mod 5.
Rgb next_layer_colour(std::span<const CadLayer> existing, std::span<const CadLayer> batch, size_t count);

// Appends an empty visible layer under the cleaned, unique name; returns its index.
size_t add_cad_layer(DrawingLayers d, std::string_view requested);
// Renames a layer (cleaned and unique among the others); the line target follows it.
void rename_cad_layer(DrawingLayers d, size_t index, std::string_view requested);
// Removes a layer; true when it was a breakline layer (the TIN then follows). The
// drawing edits go from the history: their layer indices no longer hold.
bool delete_cad_layer(DrawingLayers d, size_t index);
// Removes every layer; true when one of them was a breakline layer.
bool remove_all_cad_layers(DrawingLayers d);

// Settings of the layer row. The undo history records lines only, so an undo of a line
// edit never takes a setting back.
void set_layer_visible(DrawingLayers d, size_t index, bool visible);
void set_layer_colour(DrawingLayers d, size_t index, Rgb colour);
void set_layer_breakline(DrawingLayers d, size_t index, bool breakline);
void set_layer_line_width(DrawingLayers d, size_t index, float width);

// The layer that receives drawn lines: the chosen one while it exists, else "追加線".
std::string line_target_layer_name(std::span<const CadLayer> layers, const DrawingEditState& edit);
// Every line of every breakline layer, hidden ones too, in the local frame.
std::vector<Polyline3d> breakline_polylines(std::span<const CadLayer> layers, const DrawingFrame& frame);

BreaklineState breakline_state(std::span<const CadLayer> layers, bool swap_xy);
// Puts the flags back into the first layers the state covers.
void restore_breakline_flags(std::vector<CadLayer>& layers, const BreaklineState& state);

}  // namespace zelphar
