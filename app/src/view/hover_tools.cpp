// The hover work of the view: the snap search while a line is drawn, and the throttled
// pick of the point under the cursor.

#include <cmath>

#include "commands/drawing_tools.h"
#include "commands/tin_edit_clicks.h"
#include "state/app_state.h"
#include "view/snap.h"
#include "view/view_key.h"
#include "view/view_pick.h"
#include "view/view_tools.h"

namespace zelphar {
namespace {

// No position when the view is not hovered, even if a pointer is known, so the hover tools treat
// both cases as the cursor having left.
std::optional<ScreenPoint> hover_position(const ToolInput& in) {
  if (!in.response.hovered || !in.pointer) return std::nullopt;
  return in.pointer;
}

int64_t whole_ms(double seconds) {
  // Rounds down, so 1.0409 s becomes 1040 ms.
  return static_cast<int64_t>(std::floor(seconds * 1000));
}

}  // namespace

void snap_hover(AppState& app, const ToolInput& in, const ViewFrame& frame) {
  ViewTools& t = app.view.tools;
  const std::optional<ScreenPoint> cursor = hover_position(in);
  if (cursor && snapping(app)) {
    // The key gathers what the snap result depends on here: the frame, the cursor, the length of
    // the line being drawn, the drawing layers and the axis swap. The search runs again only when
    // one of them changes.
    const ViewKey key = view_key(frame, *cursor, app.overlays.drawing.drawn_line.size(),
                                 app.work.drawing_layers, app.work.drawing_axes_swapped);
    // While a new line is being drawn no existing line is being dragged, so the selection is
    // passed on only in the vertex-move case.
    const std::optional<LineRef> grabbed =
        t.line_draw_mode ? std::nullopt : app.overlays.drawing.selected_line;
    const std::optional<PolylineRef> dragged =
        grabbed ? std::optional<PolylineRef>(PolylineRef{grabbed->layer, grabbed->line}) : std::nullopt;
    refresh_if_key_changed(t.snap_cache, key,
                           [&] { t.snap_hit = snap_cursor(app, dragged, *cursor, frame); });
    return;
  }
  // A filled cache shows that a search has run, so the old hit is dropped once and later idle
  // frames change nothing.
  if (t.snap_cache) {
    t.snap_hit = SnapHit{};
    t.snap_cache.reset();
  }
}

bool snapping(const AppState& app) {
  const LineToolModes& m = app.overlays.line_tools;
  return app.view.tools.line_draw_mode || (m.edit && m.vertex_move && app.overlays.drawing.grabbed_vertex);
}

void cut_hover(AppState& app, const ToolInput& in, const ViewFrame& frame) {
  // Called without a position too, so the cut tool learns that the cursor has left.
  if (app.overlays.line_tools.cut) line_cut_hover(app, hover_position(in), frame);
}

void tin_hover(AppState& app, const ToolInput& in, const ViewFrame& frame) {
  tin_hover_update(app, hover_position(in), frame);
}

void hover_pick(AppState& app, const ToolInput& in, const ViewFrame& frame) {
  ViewTools& t = app.view.tools;
  // Reads the hit left by snap_hover, which has to run earlier in the frame for this to be the
  // current one.
  if (t.snap_hit.kind != SnapKind::None) app.view.hovered_point.reset();
  const std::optional<ScreenPoint> cursor = hover_position(in);
  if (!cursor) {
    app.view.hovered_point.reset();
    return;
  }
  // The first pick is due at once. After that both limits must be passed, measured from the last
  // pick, so small moves add up until they exceed the distance.
  const bool due =
      !t.hover_stamp || (screen_distance(*cursor, t.hover_stamp->at) > kHoverMinMove &&
                         whole_ms(in.now) - whole_ms(t.hover_stamp->time) > kHoverPickIntervalMs);
  if (!due) return;
  app.view.hovered_point = pick_point_at_cursor(app, *cursor, frame, kHoverPickRadius);
  // Stamped even when the pick finds nothing, so empty areas are throttled as well.
  t.hover_stamp = HoverStamp{*cursor, in.now};
}

}  // namespace zelphar
