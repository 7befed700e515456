#pragma once
// The tools of the 3-D view between frames: the selection stroke, the hover pick's stamp,
// the modes of the measuring and line tools with their snap search, and the response
// that turns the mouse into clicks and drags. The measuring picks and the line being
// drawn belong to the measuring page (MeasureTab).

#include <cstdint>
#include <optional>
#include <vector>

#include "view/snap.h"
#include "view/view_coords.h"
#include "view/view_key.h"
#include "view/view_response.h"

namespace zelphar {

// Where and when the last hover pick ran (seconds of the frame clock).
struct HoverStamp {
  ScreenPoint at;
  double time = 0;
};

struct ViewTools {
  std::vector<ScreenPoint> select_stroke;
  bool select_adds = true;  // 選ぶ; false: 外す
  bool top_view_toggle = false;
  std::optional<HoverStamp> hover_stamp;

  std::optional<size_t> takeoff_pick;  // the route whose take-off point the next click sets
  bool line_draw_mode = false;
  SnapHit snap_hit;
  std::optional<ViewKey> snap_cache;
  // The cursor on the range plane, for the range preview.
  std::optional<PlanPoint> cursor_plane_point;

  ViewResponseTracker response;
};

}  // namespace zelphar
