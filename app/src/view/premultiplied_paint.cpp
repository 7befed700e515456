#include "view/premultiplied_paint.h"

#include <epoxy/gl.h>

namespace zelphar {
namespace {

// Runs in the back-end's render pass, which sets the blend once and keeps it for the
// commands that follow.
void premultiplied_blend(const ImDrawList*, const ImDrawCmd*) {
  glEnable(GL_BLEND);
  glBlendEquation(GL_FUNC_ADD);
  glBlendFuncSeparate(GL_ONE, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
}

}  // namespace

void begin_premultiplied(ImDrawList* dl) {
  dl->AddCallback(premultiplied_blend, nullptr);
}

void end_premultiplied(ImDrawList* dl) {
  dl->AddCallback(ImDrawCallback_ResetRenderState, nullptr);
}

}  // namespace zelphar
