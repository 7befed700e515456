#pragma once
// The drawing-line tools on the App: the layers' operations (overlays/) over the work's
// layers, edit state and undo history, followed by what every line edit needs: new
// generations for the view's hover caches and a TIN rebuild when a breakline changed,
// asking first where a hand-edited TIN would be lost.

#include <optional>

#include "overlays/line_tools.h"
#include "view/view_coords.h"

namespace zelphar {

struct AppState;

DrawingLayers drawing_layers_of(AppState& app);
DrawingFrame drawing_frame_of(const AppState& app);
ScreenView screen_view_of(const ViewFrame& frame);
TinState tin_state_of(const AppState& app);

// After lines changed: the hover caches see new lists; with `breaklines` the TIN follows.
void after_line_edit(AppState& app, bool breaklines);

// The layer new lines go to (追加線 unless chosen), appended when missing; the line starts again.
bool commit_drawn_line(AppState& app);
// 確定, a double click or Enter: asks first when a hand-edited TIN would be rebuilt.
void confirm_line_commit(AppState& app);

// The line tools' modes: one at a time, each ends the others and the line drawing.
void set_line_tool(AppState& app, LineTool tool);
void set_vertex_move(AppState& app, bool on);
// レイヤ変更: the window of the other layers for the selected line.
void open_layer_change(AppState& app);

// The clicks of the line tools in the view.
void line_edit_click(AppState& app, ScreenPoint at, const ViewFrame& frame);
void line_cut_click(AppState& app, ScreenPoint at, const ViewFrame& frame);
// The cut tool's hover: the line under the cursor, searched when the view or cursor moved.
void line_cut_hover(AppState& app, std::optional<ScreenPoint> cursor, const ViewFrame& frame);

// Moves the grabbed vertex to the pending target (the answer to the question).
void move_pending_vertex(AppState& app);
// 線を削除 once answered.
void delete_selected_cad_line(AppState& app);

}  // namespace zelphar
