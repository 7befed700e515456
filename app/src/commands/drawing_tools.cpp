/*
 * Turns clicks, hovers and buttons of the line tools into operations on the drawing layers, then
 * passes each change to after_line_edit, which marks the lists changed and rebuilds the TIN if a
 * breakline was touched. The selected line, the grabbed vertex and the tool modes live in the
 * app's overlays and link one click to the next. Where committing a line or moving a vertex would
 * cost a hand-edited TIN, a question is put in the dialog slot and the change waits for the
 * answer.
 */
#include "commands/drawing_tools.h"

#include "commands/tin_commands.h"
#include "state/app_state.h"
#include "view/snap.h"
#include "view/view_key.h"
#include "view/view_pick.h"

namespace zelphar {
namespace {

ScreenPos screen_pos(ScreenPoint p) {
  return {p.x, p.y};
}

void ask(AppState& app, ConfirmKind kind, uint64_t index = 0) {
  app.dialog = PendingConfirm{kind, index};
}

// The grabbed vertex's target: the snapped point, else the cloud point under the cursor
// (local frame), in drawing coordinates.
std::optional<Vec3d> vertex_target(const AppState& app, ScreenPoint at, const ViewFrame& frame) {
  // The selected line must exist here; line_edit_click checks that before it calls.
  const LineRef line = *app.overlays.drawing.selected_line;
  const SnapHit hit = snap_cursor(app, PolylineRef{line.layer, line.line}, at, frame);
  const std::optional<Vec3d> local = hit.kind != SnapKind::None
                                         ? std::optional<Vec3d>(hit.point)
                                         : pick_position_or_else(std::nullopt, app, at, frame);
  if (!local) return std::nullopt;
  return local_to_drawing(drawing_frame_of(app), *local);
}

// The selection is a pair of indexes, which can outlive the line they meant. With three lines in
// the layer, index 3 counts as gone.
bool selected_line_exists(const AppState& app) {
  const std::optional<LineRef>& r = app.overlays.drawing.selected_line;
  const std::vector<CadLayer>& layers = app.work.drawing_layers;
  return r && r->layer < layers.size() && r->line < layers[r->layer].polylines.size();
}

}  // namespace

// Built anew for each operation. The pending target that line_edit_click leaves in the edit state
// is picked up by move_pending_vertex in a later call.
DrawingLayers drawing_layers_of(AppState& app) {
  return {app.work.drawing_layers, app.overlays.drawing, app.work.edits};
}

DrawingFrame drawing_frame_of(const AppState& app) {
  const ViewOrigin o = view_origin_of(app);
  return {o.x, o.y, o.z, o.drawing_swapped};
}

ScreenView screen_view_of(const ViewFrame& f) {
  return {f.rect.min_x, f.rect.min_y, f.rect.width(), f.rect.height(), f.view_proj};
}

TinState tin_state_of(const AppState& app) {
  // Without a TIN both values are false, so `edited` is not read from an empty optional.
  return {app.work.active_tin.has_value(), app.work.active_tin && app.work.active_tin->edited};
}

void after_line_edit(AppState& app, bool breaklines) {
  // Each layer is marked, since callers do not say which one they changed.
  for (CadLayer& layer : app.work.drawing_layers) mark_polylines_changed(layer);
  if (breaklines && app.work.active_tin) rebuild_tin(app);
}

bool commit_drawn_line(AppState& app) {
  // One point makes no line: it is dropped, the layers stay untouched and no undo step or rebuild
  // follows from here.
  if (app.overlays.drawing.drawn_line.size() < 2) {
    app.overlays.drawing.drawn_line.clear();
    return false;
  }
  // The inner call is the overload on the layers; its result tells whether the TIN has to follow.
  after_line_edit(app, commit_drawn_line(drawing_layers_of(app), drawing_frame_of(app)));
  return true;
}

void confirm_line_commit(AppState& app) {
  // While the question is open the drawn points stay where they are, ready for the commit.
  if (line_commit_asks(drawing_layers_of(app), tin_state_of(app))) {
    ask(app, ConfirmKind::CommitLine);
    return;
  }
  commit_drawn_line(app);
}

void set_line_tool(AppState& app, LineTool tool) {
  LineToolModes& m = app.overlays.line_tools;
  // Starting from default modes also ends a vertex move or layer change in progress. The selection
  // and grabbed vertex go too, as they belonged to the previous tool.
  m = LineToolModes{};
  m.edit = tool == LineTool::Edit;
  m.cut = tool == LineTool::Cut;
  app.overlays.drawing.selected_line.reset();
  app.overlays.drawing.grabbed_vertex.reset();
  app.view.tools.cut_hover_cache.reset();
  // LineTool::None only switches the line tools off. Line drawing and the TIN tool keep running,
  // so a caller that wants those ended must do it separately, as end_click_tools does.
  if (tool != LineTool::None) {
    app.view.tools.line_draw_mode = false;
    app.overlays.drawing.drawn_line.clear();
    app.tabs.of<TinTab>().tool = TinTool::None;
  }
}

void set_vertex_move(AppState& app, bool on) {
  // Switching on has no effect without an existing selected line. The grabbed vertex is dropped
  // either way, so the next click of a move grabs afresh.
  app.overlays.line_tools.vertex_move = on && selected_line_exists(app);
  app.overlays.drawing.grabbed_vertex.reset();
}

void open_layer_change(AppState& app) {
  if (!selected_line_exists(app)) return;
  app.overlays.line_tools.layer_change = true;
  app.overlays.move_line_window = true;
}

void line_edit_click(AppState& app, ScreenPoint at, const ViewFrame& frame) {
  DrawingLayers d = drawing_layers_of(app);
  const DrawingFrame df = drawing_frame_of(app);
  const ScreenView view = screen_view_of(frame);
  LineToolModes& m = app.overlays.line_tools;
  // A move takes two clicks: the first grabs a vertex of the selected line, the second gives its
  // target. Outside a move, a click selects a line.
  if (m.vertex_move && selected_line_exists(app)) {
    if (!d.edit.grabbed_vertex) {
      grab_vertex_at_cursor(d, df, view, screen_pos(at));
      return;
    }
    const std::optional<Vec3d> target = vertex_target(app, at, frame);
    // With no target under the cursor the vertex stays grabbed and the mode stays on, so the user
    // can click again.
    if (!target) return;
    if (vertex_move_asks(d, tin_state_of(app))) {
      // The mode and the grabbed vertex are left as they are while the question is open, because
      // move_pending_vertex needs the vertex.
      d.edit.pending_vertex_move = target;
      ask(app, ConfirmKind::MoveVertex);
      return;
    }
    m.vertex_move = false;
    after_line_edit(app, move_cad_vertex(d, *target));
    return;
  }
  // A click that selects nothing leaves both modes unchanged.
  if (select_line_at_cursor(d, df, view, screen_pos(at))) {
    m.vertex_move = false;
    m.layer_change = false;
  }
}

void move_pending_vertex(AppState& app) {
  DrawingLayers d = drawing_layers_of(app);
  // All three are tested again, since the layers may have changed between the question and its
  // answer.
  if (!d.edit.pending_vertex_move || !d.edit.grabbed_vertex || !selected_line_exists(app)) return;
  // Copied out first, because the edit state holding it is handed to the move.
  const Vec3d target = *d.edit.pending_vertex_move;
  app.overlays.line_tools.vertex_move = false;
  after_line_edit(app, move_cad_vertex(d, target));
}

void line_cut_click(AppState& app, ScreenPoint at, const ViewFrame& frame) {
  const std::optional<std::string> said = cut_cad_line_at_cursor(
      drawing_layers_of(app), drawing_frame_of(app), screen_view_of(frame), screen_pos(at));
  // No text means that nothing was cut, so there is nothing to mark or report.
  if (!said) return;
  app.messages.tool_message = *said;
  // The cached hover was found in the lists before the cut and its indexes may no longer fit.
  app.view.tools.cut_hover_cache.reset();
  after_line_edit(app, false);
}

void line_cut_hover(AppState& app, std::optional<ScreenPoint> cursor, const ViewFrame& frame) {
  ViewTools& t = app.view.tools;
  if (!cursor) {
    // A filled cache shows that the hover made the selection. Without one, the selection came from
    // elsewhere and is kept when the cursor leaves.
    if (t.cut_hover_cache) {
      app.overlays.drawing.selected_line.reset();
      t.cut_hover_cache.reset();
    }
    return;
  }
  // The layers and the axis order are part of the key, so an edit under a resting cursor also
  // leads to a new search.
  const ViewKey key = view_key(frame, *cursor, 0, app.work.drawing_layers, app.work.drawing_axes_swapped);
  refresh_if_key_changed(t.cut_hover_cache, key, [&] {
    app.overlays.drawing.selected_line = pick_cad_polyline(app.work.drawing_layers, drawing_frame_of(app),
                                                           screen_view_of(frame), screen_pos(*cursor));
  });
}

void delete_selected_cad_line(AppState& app) {
  if (!selected_line_exists(app)) return;
  // A vertex move cannot go on once its line is deleted, so the mode ends first.
  app.overlays.line_tools.vertex_move = false;
  after_line_edit(app, delete_selected_line(drawing_layers_of(app)));
}

}  // namespace zelphar
