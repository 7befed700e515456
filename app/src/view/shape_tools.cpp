// The drawn selection shape and the range shapes of the clipping page.

#include <cmath>

#include "state/app_state.h"
#include "view/view_tools.h"

namespace zelphar {
namespace {

// Leaves the selection tool without queuing a command: the half-drawn stroke is dropped and no
// shape stays chosen.
void end_selection_tool(AppState& app) {
  app.view.tools.select_stroke.clear();
  app.tabs.select_shape = SelectShape::None;
}

// Escape is tested first, so it wins over a finish in the same input. The command carries the
// frame beside the stroke because the points are screen positions and mean nothing without the
// view they were drawn in. The chosen shape is kept, so another one can be drawn straight away.
void finish_stroke(AppState& app, const ToolInput& in, const ViewFrame& frame, std::vector<Command>& out) {
  if (in.keys.escape) {
    end_selection_tool(app);
    return;
  }
  ViewTools& t = app.view.tools;
  out.push_back(SelectInShape{app.tabs.select_shape, std::move(t.select_stroke), frame, t.select_adds});
  // A moved-from vector has no guaranteed contents, so it is emptied explicitly before the next
  // stroke.
  t.select_stroke.clear();
}

// Start, movement and stop are handled in that order because one input can carry several of them;
// the release position is therefore in the stroke before it is finished.
void drag_shape_input(AppState& app, const ToolInput& in, const ViewFrame& frame, std::vector<Command>& out) {
  const ViewResponse& r = in.response;
  std::vector<ScreenPoint>& stroke = app.view.tools.select_stroke;
  const bool primary = r.button == MouseButton::Primary;
  if (r.drag_started && primary) {
    // The shape starts where the button went down, not where the drag was recognised.
    stroke.clear();
    if (r.interaction_position) stroke.push_back(*r.interaction_position);
  }
  if (r.dragged && primary && in.pointer) {
    if (app.tabs.select_shape == SelectShape::Freehand) {
      // A freehand point is added once the pointer is more than kFreehandStep from the last one.
      // At kMaxFreehandPoints the stroke stops growing, but the drag can still be finished.
      if (stroke.empty() ||
          (screen_distance(*in.pointer, stroke.back()) > kFreehandStep && stroke.size() < kMaxFreehandPoints))
        stroke.push_back(*in.pointer);
    } else {
      // Other shapes are held as start and current end: the previous end is cut off before the new
      // one is appended, so the stroke stays at two points however long the drag lasts.
      if (stroke.size() > 1) stroke.resize(1);
      stroke.push_back(*in.pointer);
    }
  }
  if (r.drag_stopped && primary) {
    finish_stroke(app, in, frame, out);
  } else if (in.keys.escape) {
    end_selection_tool(app);
  }
}

// Enter or a double click finishes the outline, and the double click adds no point of its own. A
// single click adds a corner until kMaxPolygonClicks is reached, after which further clicks are
// ignored.
void polygon_input(AppState& app, const ToolInput& in, const ViewFrame& frame, std::vector<Command>& out) {
  const ViewResponse& r = in.response;
  const bool click = r.clicked && r.button == MouseButton::Primary && r.interaction_position;
  if (in.keys.enter || (click && r.double_clicked)) {
    finish_stroke(app, in, frame, out);
  } else if (click) {
    std::vector<ScreenPoint>& stroke = app.view.tools.select_stroke;
    if (stroke.size() < kMaxPolygonClicks) stroke.push_back(*r.interaction_position);
  }
  if (in.keys.escape) end_selection_tool(app);
}

// Takes the view's corner off the pointer position, then meets the horizontal plane at the
// clipping page's height. Empty when the position has no point on that plane.
std::optional<PlanPoint> plane_point(const AppState& app, ScreenPoint at) {
  const ViewState& v = app.view;
  const std::optional<Vec3d> p =
      screen_to_plane(v.camera, at.x - v.view_rect[0], at.y - v.view_rect[1], v.view_size[0], v.view_size[1],
                      app.tabs.of<ClipTab>().plane_height);
  if (!p) return std::nullopt;
  return PlanPoint{p->x, p->y};
}

// With Shift the section's second point keeps to the axis it is furthest along.
PlanPoint aligned_to_first(const ClipTab& clip, PlanPoint p, bool shift) {
  if (clip.clip_shape != ClipShape::Section || !shift || clip.range_points.empty()) return p;
  const PlanPoint& first = clip.range_points.front();
  // With a first point of (10, 10), a cursor at (17, 12) becomes (17, 10). Equal offsets keep x
  // free.
  if (std::fabs(p.x - first.x) >= std::fabs(p.y - first.y)) {
    p.y = first.y;
  } else {
    p.x = first.x;
  }
  return p;
}

void range_click(AppState& app, PlanPoint p, std::vector<Command>& out) {
  ClipTab& clip = app.tabs.of<ClipTab>();
  std::vector<PlanPoint>& pts = clip.range_points;
  switch (clip.clip_shape) {
    case ClipShape::Polygon:
      if (pts.size() < kMaxPolygonClicks) pts.push_back(p);
      return;
    case ClipShape::Section:
      if (pts.empty()) {
        pts.push_back(p);
      } else {
        out.push_back(SetSectionLine{pts.front(), p});
      }
      return;
    case ClipShape::Rectangle:
    case ClipShape::Circle: {
      if (pts.empty()) {
        pts.push_back(p);
        return;
      }
      const PlanPoint a = pts.front();
      // A second click that is too close on both axes is ignored; the first point stays, so a
      // later click can still complete the shape.
      if (std::fabs(p.x - a.x) < kMinRangeSide && std::fabs(p.y - a.y) < kMinRangeSide) return;
      if (clip.clip_shape == ClipShape::Rectangle) {
        clip.range_shape = RectangleShape{a.x, a.y, p.x, p.y};
      } else {
        // The first click is the centre and the second lies on the rim: offsets of 3 and 4 give a
        // radius of 5.
        clip.range_shape = CircleShape{std::hypot(p.x - a.x, p.y - a.y), a.x, a.y};
      }
      pts.clear();
      clip.clip_shape = ClipShape::None;
      return;
    }
    case ClipShape::None:
      return;
  }
}

}  // namespace

void selection_stroke_input(AppState& app, const ToolInput& in, const ViewFrame& frame,
                            std::vector<Command>& out) {
  if (app.tabs.select_shape == SelectShape::Polygon) {
    polygon_input(app, in, frame, out);
  } else {
    drag_shape_input(app, in, frame, out);
  }
}

void range_shape_input(AppState& app, const ToolInput& in, std::vector<Command>& out) {
  ClipTab& clip = app.tabs.of<ClipTab>();
  ViewTools& t = app.view.tools;
  // Cleared on each call, so no old position remains when the pointer leaves the view or misses
  // the plane.
  t.cursor_plane_point.reset();
  if (in.response.hovered && in.pointer)
    if (const std::optional<PlanPoint> p = plane_point(app, *in.pointer))
      t.cursor_plane_point = aligned_to_first(clip, *p, in.keys.shift);
  if (in.keys.escape) {
    clip.range_points.clear();
    clip.clip_shape = ClipShape::None;
    return;
  }
  const ViewResponse& r = in.response;
  const bool click = r.clicked && r.button == MouseButton::Primary && r.interaction_position;
  if (clip.clip_shape == ClipShape::Polygon) {
    if (in.keys.enter) {
      if (clip.range_points.size() >= 3) out.push_back(CloseRangePolygon{});
      return;
    }
    if (click && r.double_clicked) {
      out.push_back(CloseRangePolygon{});
      return;
    }
  }
  if (!click) return;
  // The click goes through the same alignment as the cursor point above, so the placed point
  // matches the one being shown.
  if (const std::optional<PlanPoint> p = plane_point(app, *r.interaction_position))
    range_click(app, aligned_to_first(clip, *p, in.keys.shift), out);
}

}  // namespace zelphar
