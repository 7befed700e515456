/*
 * Routes one frame's clicks, keys and hovering to the tool that is active. An active selection
 * shape takes the whole frame, then an active clip shape; otherwise clicks are handled first, the
 * hover steps follow, and Escape is handled just before the final hover pick. Click handlers
 * change the app state directly, while fitting the view and finishing a line or measurement are
 * queued as commands.
 */
#include "view/view_tools.h"

#include "commands/class_change_commands.h"
#include "commands/drawing_tools.h"
#include "commands/tin_edit_clicks.h"
#include "state/app_state.h"
#include "view/snap.h"
#include "view/view_pick.h"
#include "zelphar/text_format.h"

namespace zelphar {
namespace {

bool primary_click(const ViewResponse& r) {
  // The position is part of the test because click_input reads it without checking again.
  return r.clicked && r.button == MouseButton::Primary && r.interaction_position.has_value();
}

bool primary_double_click(const ViewResponse& r) {
  return primary_click(r) && r.double_clicked;
}

// Successive clicks on the arrows alternate between looking straight down and the fitted view.
void axis_arrow_click(AppState& app, std::vector<Command>& out) {
  ViewState& v = app.view;
  // A locked view takes this branch on every click, so the arrows do not turn it.
  if (v.tools.top_view_toggle || v.view_locked) {
    out.push_back(FitViewToBox{});
    v.tools.top_view_toggle = !v.tools.top_view_toggle;
    return;
  }
  v.camera.yaw = 0;
  v.camera.pitch = kTopViewPitch;
  v.tools.top_view_toggle = true;
}

bool on_axis_arrows(const AppState& app, ScreenPoint at) {
  const ViewState& v = app.view;
  // The arrows sit inset from the bottom-left corner, as y runs downwards.
  const ScreenPoint centre{v.view_rect[0] + kAxisArrowInset, v.view_rect[3] - kAxisArrowInset};
  return v.show_axis_arrows && screen_distance(at, centre) <= kAxisArrowClickRadius;
}

void line_click(AppState& app, ScreenPoint at, const ViewFrame& frame) {
  // A snap hit wins over a cloud point. With neither, the click adds no vertex.
  const SnapHit hit = snap_cursor(app, std::nullopt, at, frame);
  const std::optional<Vec3d> p = hit.kind != SnapKind::None
                                     ? std::optional<Vec3d>(hit.point)
                                     : pick_position_or_else(std::nullopt, app, at, frame);
  if (!p) return;
  std::vector<Vec3d>& line = app.overlays.drawing.drawn_line;
  // The second click of a double click on the same spot gives the same position and is dropped, so
  // the finished line has no repeated end.
  if (line.empty() || !(line.back() == *p)) line.push_back(*p);
}

void point_click(AppState& app, ScreenPoint at, const ViewFrame& frame) {
  ViewTools& t = app.view.tools;
  MeasureTab& m = app.tabs.of<MeasureTab>();
  const std::optional<uint32_t> id = pick_index_or_else(std::nullopt, app, at, frame);
  if (!id) {
    // A miss clears the selection, except while measuring or drawing a line, where a stray click
    // should cost nothing.
    if (!m.measure_pick_mode && !t.line_draw_mode) app.view.selected_point.reset();
    return;
  }
  // The order is the priority when several modes are on: take-off point, colour, measurement, then
  // plain selection.
  if (t.take_off_pick) {
    set_takeoff_point(app, *t.take_off_pick, *id);
  } else if (app.tabs.of<FilterTab>().colour_picking) {
    take_picked_colour(app, *id);
  } else if (m.measure_pick_mode) {
    add_measure_pick(m.picks, m.measure_kind, *id);
  } else {
    app.view.selected_point = id;
  }
}

// Runs after the click itself was handled, so a finishing double click has already added its point
// when the command is queued. Enter finishes as well, without any click.
void after_clicks(AppState& app, const ToolInput& in, std::vector<Command>& out) {
  const ViewTools& t = app.view.tools;
  const MeasureTab& m = app.tabs.of<MeasureTab>();
  const bool twice = primary_double_click(in.response);
  const LineToolModes& lines = app.overlays.line_tools;
  // A double click fits the view only when none of these tools could be using it.
  if (twice && !m.measure_pick_mode && !t.line_draw_mode && !t.take_off_pick && !lines.edit && !lines.cut &&
      app.tabs.of<TinTab>().tool == TinTool::None) {
    out.push_back(FitViewToBox{});
    app.view.selected_point.reset();
  }
  if (t.line_draw_mode && (twice || in.keys.enter)) out.push_back(CommitDrawnLine{});
  if (m.measure_pick_mode && (m.measure_kind == 2 || m.measure_kind == 3) && (twice || in.keys.enter))
    out.push_back(FinishMeasurement{});
}

}  // namespace

// A full list starts over with the new point: with a limit of 2, picks 5 and 9 followed by 7 leave
// just 7. Below the limit, picking the last point again is ignored. Kinds past the table use its
// last limit.
void add_measure_pick(std::vector<uint32_t>& picks, uint8_t kind, uint32_t id) {
  const size_t limit = kMeasurePickLimits[kind < 4 ? kind : 3];
  if (picks.size() >= limit) {
    picks.clear();
  } else if (!picks.empty() && picks.back() == id) {
    return;
  }
  picks.push_back(id);
}

bool set_takeoff_point(AppState& app, size_t route, uint32_t id) {
  const PointCloud* cloud = app.work.cloud ? &*app.work.cloud : nullptr;
  const uint32_t ids[] = {id};
  const std::vector<Vec3d> world = picked_points_world(cloud, view_origin_of(app), ids);
  // Both checks come before any write, so a failure leaves the route, the message and the pick
  // mode as they were. The list is empty when there is no cloud or the id lies outside it.
  if (route >= app.work.flight_routes.size() || world.empty()) return false;
  FlightRoute& r = app.work.flight_routes[route];
  r.take_off_point = world[0];
  r.take_off_elevation = world[0].z;
  // Ends the pick mode, so the next click goes to another tool.
  app.view.tools.take_off_pick.reset();
  app.messages.tool_message = "離陸地点の標高を " + fixed(world[0].z, 2) + " m にしました";
  return true;
}

void click_input(AppState& app, const ToolInput& in, const ViewFrame& frame, std::vector<Command>& out) {
  if (primary_click(in.response)) {
    // The place where the button went down, not where it was released, decides what was clicked.
    const ScreenPoint at = *in.response.interaction_position;
    // The first match takes the click: the axis arrows beat every tool, and a pending take-off
    // pick holds back line drawing so that the click can reach point_click.
    if (on_axis_arrows(app, at)) {
      axis_arrow_click(app, out);
    } else if (app.view.tools.line_draw_mode && !app.view.tools.take_off_pick) {
      line_click(app, at, frame);
    } else if (app.overlays.line_tools.cut) {
      line_cut_click(app, at, frame);
    } else if (app.overlays.line_tools.edit) {
      line_edit_click(app, at, frame);
    } else if (app.tabs.of<TinTab>().tool != TinTool::None) {
      fill_tin_hole(app, at, frame);
    } else {
      point_click(app, at, frame);
    }
  }
  after_clicks(app, in, out);
}

// Drops the selected point, the measurement picks and the unfinished line together, and leaves the
// take-off, line drawing, edit and cut modes.
void escape_input(AppState& app, const ToolInput& in) {
  if (!in.keys.escape) return;
  ViewTools& t = app.view.tools;
  app.view.selected_point.reset();
  t.take_off_pick.reset();
  app.tabs.of<MeasureTab>().picks.clear();
  app.overlays.drawing.drawn_line.clear();
  t.line_draw_mode = false;
  if (app.overlays.line_tools.edit || app.overlays.line_tools.cut) set_line_tool(app, LineTool::None);
}

void handle_view_tools(AppState& app, const ToolInput& in, std::vector<Command>& out) {
  // Computed once, so the steps that take a frame work with the same projection and rectangle.
  const ViewFrame frame = view_frame_of(app);
  if (app.tabs.select_shape != SelectShape::None) {
    selection_stroke_input(app, in, frame, out);
    // The return keeps Escape and hovering from the steps below while a shape is being drawn.
    return;
  }
  if (app.tabs.of<ClipTab>().clip_shape != ClipShape::None) {
    range_shape_input(app, in, out);
    return;
  }
  // Clicks go first so that the hover steps work on the state they leave behind.
  click_input(app, in, frame, out);
  snap_hover(app, in, frame);
  tin_hover(app, in, frame);
  cut_hover(app, in, frame);
  escape_input(app, in);
  hover_pick(app, in, frame);
}

}  // namespace zelphar
