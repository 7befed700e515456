#pragma once
// The tools of the 3-D view between frames: the selection stroke, the hover pick's stamp,
// the modes of the measuring and line tools with their snap search, and the response
// that turns the mouse into clicks and drags. The measuring picks and the line being
// drawn belong to the measuring page (MeasureTab).

#include <cstdint>
#include <optional>
#include <utility>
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

// The TIN element under the cursor for the edit tool in use.
enum class TinElement : int8_t { None = -1, Vertex = 0, Edge = 1, Face = 2 };
struct TinHover {
  TinElement kind = TinElement::None;
  uint32_t first = 0, second = 0;  // vertex; edge (lower, higher); face index in first
  friend bool operator==(const TinHover&, const TinHover&) = default;
};

struct ViewTools {
  std::vector<ScreenPoint> select_stroke;
  bool select_adds = true;  // 選ぶ; false: 外す
  bool top_view_toggle = false;
  std::optional<HoverStamp> hover_stamp;

  std::optional<size_t> take_off_pick;  // the route whose take-off point the next click sets
  bool line_draw_mode = false;
  SnapHit snap_hit;
  std::optional<ViewKey> snap_cache;
  std::optional<ViewKey> cut_hover_cache;  // of the cut tool's hover pick
  // The cursor on the range plane, for the range preview.
  std::optional<PlanPoint> cursor_plane_point;

  TinHover tin_hover;
  std::vector<uint32_t> tin_rim;  // the hole rim of 穴埋め, closed: starts and ends at the edge's a
  std::optional<std::pair<uint32_t, uint32_t>> tin_rim_edge;

  ViewResponseTracker response;
};

}  // namespace zelphar
