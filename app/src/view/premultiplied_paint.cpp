#include "view/premultiplied_paint.h"

#include <epoxy/gl.h>

#include <cstdint>

namespace zelphar {
namespace {

// Runs in the back-end's render pass, which sets the blend once and keeps it for the
// commands that follow.
void premultiplied_blend(const ImDrawList*, const ImDrawCmd*) {
  set_premultiplied_blend();
}

}  // namespace

void set_premultiplied_blend() {
  glEnable(GL_BLEND);
  glBlendEquation(GL_FUNC_ADD);
  glBlendFuncSeparate(GL_ONE, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
}

void begin_premultiplied(ImDrawList* dl) {
  dl->AddCallback(premultiplied_blend, nullptr);
}

void end_premultiplied(ImDrawList* dl) {
  dl->AddCallback(ImDrawCallback_ResetRenderState, nullptr);
}

void paint_view_image(ImDrawList* dl, const ViewFrame& f, unsigned texture) {
  if (!texture) return;
  begin_premultiplied(dl);
  dl->AddImage(reinterpret_cast<ImTextureID>(static_cast<intptr_t>(texture)),
               ImVec2(f.rect.min_x, f.rect.min_y), ImVec2(f.rect.max_x, f.rect.max_y), ImVec2(0, 1),
               ImVec2(1, 0));
  end_premultiplied(dl);
}

}  // namespace zelphar
