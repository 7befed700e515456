#include "overlays/breaklines.h"

#include <algorithm>

#include "zelphar/text_format.h"

namespace zelphar {

namespace {

bool any_breakline(std::span<const CadLayer> layers) {
  return std::any_of(layers.begin(), layers.end(), [](const CadLayer& l) { return l.breakline; });
}

void put_state(DrawingLayers d, bool& swap_xy, const BreaklineState& state) {
  swap_xy = state.swap_xy;
  restore_breakline_flags(d.layers, state);
}

}  // namespace

BreaklineChange settle_breakline_change(DrawingLayers d, bool& swap_xy, const BreaklineState& before,
                                        TinState tin) {
  const BreaklineState now = breakline_state(d.layers, swap_xy);
  bool changed = now.swap_xy != before.swap_xy && any_breakline(d.layers);
  bool turned_on = false;
  for (size_t i = 0; i < now.flags.size(); ++i) {
    const uint8_t was = i < before.flags.size() ? before.flags[i] : 0;
    changed = changed || now.flags[i] != was;
    turned_on = turned_on || (now.flags[i] != 0 && was == 0);
  }
  BreaklineChange out;
  out.no_tin_notice = turned_on && !tin.exists;
  if (!changed || !tin.exists) return out;
  if (tin.edited) {
    d.edit.parked_breakline_change = now;
    put_state(d, swap_xy, before);
    out.follow = BreaklineFollow::AskFirst;
  } else {
    out.follow = BreaklineFollow::Rebuild;
  }
  return out;
}

std::optional<BreaklineState> apply_parked_breakline_change(DrawingLayers d, bool& swap_xy) {
  if (!d.edit.parked_breakline_change || d.edit.parked_breakline_change->flags.size() != d.layers.size())
    return std::nullopt;
  BreaklineState before = breakline_state(d.layers, swap_xy);
  put_state(d, swap_xy, *d.edit.parked_breakline_change);
  return before;
}

void restore_breakline_state(DrawingLayers d, bool& swap_xy, const BreaklineState& before) {
  put_state(d, swap_xy, before);
}

AutoBreaklineStep auto_breaklines_step(std::span<const CadLayer> layers, TinState tin) {
  if (!tin.exists) return AutoBreaklineStep::NoTin;
  if (layers.empty()) return AutoBreaklineStep::ImportFirst;
  return tin.edited ? AutoBreaklineStep::AskFirst : AutoBreaklineStep::UseNow;
}

Result<BreaklineState> mark_visible_layers_as_breaklines(DrawingLayers d, bool swap_xy,
                                                         const CloudExtent& extent) {
  const bool lines_shown = std::any_of(d.layers.begin(), d.layers.end(),
                                       [](const CadLayer& l) { return l.visible && !l.polylines.empty(); });
  if (!lines_shown) return Error{kNoVisibleLinesText};
  if (count_drawing_vertices_in_cloud_extent(d.layers, swap_xy, extent) == 0)
    return Error{kNoLinesOverCloudText};
  BreaklineState before = breakline_state(d.layers, swap_xy);
  for (CadLayer& layer : d.layers)
    if (layer.visible) layer.breakline = true;
  return before;
}

std::string breaklines_rebuilt_message(std::span<const CadLayer> layers) {
  size_t lines = 0;
  for (const CadLayer& l : layers)
    if (l.breakline) lines += l.polylines.size();
  return format_text(kBreaklinesRebuiltText, lines);
}

}  // namespace zelphar
