#pragma once
// Painting premultiplied images with the GUI's painter. Its OpenGL back-end blends straight
// alpha (source x alpha), which would darken a premultiplied pixel a second time; between
// these two calls the draw list blends (ONE, ONE_MINUS_SRC_ALPHA) instead.

#include <imgui.h>

#include "view/view_coords.h"

namespace zelphar {

// The blend of a premultiplied image over what is drawn, set in the current context.
void set_premultiplied_blend();
void begin_premultiplied(ImDrawList* dl);
// Puts back the back-end's own state for what follows.
void end_premultiplied(ImDrawList* dl);
// A premultiplied image of the view's size (its first row the bottom one) over the whole
// view rectangle; nothing for texture 0.
void paint_view_image(ImDrawList* dl, const ViewFrame& frame, unsigned texture);

}  // namespace zelphar
