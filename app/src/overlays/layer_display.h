#pragma once
// One drawing layer as the view draws it: its vertices in the view's frame in single
// precision, their display copy and the layer's box. It depends on the lines and the view
// origin alone, so the drawing import makes it beside its read, off the UI thread, and the
// view then only uploads it; every other change of the lines has the view make it anew.

#include <cfloat>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "overlays/display_levels.h"
#include "view/view_coords.h"
#include "zelphar/geometry.h"

namespace zelphar {

struct LayerDisplay {
  ViewOrigin origin;
  // The lines it was made from: set when the import's layers are installed.
  uint64_t generation = 0;
  size_t line_count = 0;
  std::vector<Vec3f> positions;  // every vertex, those that cannot be placed not finite
  DisplayLines lines;            // one layer, indices into `positions`
  Vec3f low{FLT_MAX, FLT_MAX, FLT_MAX}, high{-FLT_MAX, -FLT_MAX, -FLT_MAX};  // of the placed vertices
  size_t placed = 0;
};

// Every layer's display side by side.
std::vector<LayerDisplay> make_layer_displays(std::span<const std::vector<Polyline3d>* const> layers,
                                              const ViewOrigin& origin);

// Whether `display` was made from these lines in this frame.
bool display_fits(const LayerDisplay& display, const CadLayer& layer, const ViewOrigin& origin);

}  // namespace zelphar
