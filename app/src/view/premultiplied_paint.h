#pragma once
// Painting premultiplied images with the GUI's painter. Its OpenGL back-end blends straight
// alpha (source x alpha), which would darken a premultiplied pixel a second time; between
// these two calls the draw list blends (ONE, ONE_MINUS_SRC_ALPHA) instead.

#include <imgui.h>

namespace zelphar {

void begin_premultiplied(ImDrawList* dl);
// Puts back the back-end's own state for what follows.
void end_premultiplied(ImDrawList* dl);

}  // namespace zelphar
