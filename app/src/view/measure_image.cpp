#include "view/measure_image.h"

#include <epoxy/gl.h>
#include <imgui_impl_opengl3.h>

#include "state/app_state.h"
#include "view/gl_program.h"
#include "view/image_key.h"
#include "view/premultiplied_paint.h"
#include "view/result_paint.h"

namespace zelphar {
namespace {

// Everything the registered measurements are painted from; empty when none is shown.
std::vector<uint8_t> image_key(const AppState& app, const ViewFrame& f, std::array<uint32_t, 2> pixels) {
  std::vector<uint8_t> key;
  const WorkState& w = app.work;
  for (const TwoPointRecord& m : w.two_point_measurements) {
    if (!m.visible) continue;
    add_key_bytes(key, m.from);
    add_key_bytes(key, m.to);
  }
  for (const MeasurementRecord& m : w.measurements) {
    if (!m.visible) continue;
    add_key_bytes(key, m.kind);
    add_key_bytes(key, m.points.size());
    for (const Vec3d& p : m.points) add_key_bytes(key, p);
  }
  if (key.empty()) return key;
  // The labels number the rows, hidden ones included.
  add_key_bytes(key, w.two_point_measurements.size());
  for (const TwoPointRecord& m : w.two_point_measurements) add_key_bytes(key, m.visible);
  for (const MeasurementRecord& m : w.measurements) add_key_bytes(key, m.visible);
  const ViewOrigin o = view_origin_of(app);
  for (double v : {o.x, o.y, o.z}) add_key_bytes(key, v);
  add_key_bytes(key, f.view_proj);
  add_key_bytes(key, f.rect);
  add_key_bytes(key, pixels);
  add_key_bytes(key, ImGui::GetFont());
  add_key_bytes(key, ImGui::GetIO().Fonts->TexID);
  return key;
}

}  // namespace

MeasureImage::~MeasureImage() {
  if (fbo_) glDeleteFramebuffers(1, &fbo_);
  if (colour_tex_) glDeleteTextures(1, &colour_tex_);
}

void MeasureImage::make_target(std::array<uint32_t, 2> pixels) {
  make_image_target(pixels, fbo_, colour_tex_);
  size_ = pixels;
  key_.clear();
}

void MeasureImage::draw(const AppState& app, const ViewFrame& f, std::array<uint32_t, 2> pixels) {
  std::vector<uint8_t> key = image_key(app, f, pixels);
  shown_ = !key.empty() && pixels[0] > 0 && pixels[1] > 0 && f.rect.width() > 0 && f.rect.height() > 0;
  if (!shown_) return;
  if (pixels != size_ || !fbo_) make_target(pixels);
  if (key == key_) return;
  key_ = std::move(key);
  ++images_drawn_;

  // The GUI's painter lays the measurements out as it would over the view; its back-end
  // draws them into the image with the view's corner at the image's corner.
  ImDrawList list(ImGui::GetDrawListSharedData());
  list._ResetForNewFrame();
  list.PushClipRect(ImVec2(f.rect.min_x, f.rect.min_y), ImVec2(f.rect.max_x, f.rect.max_y));
  list.PushTextureID(ImGui::GetIO().Fonts->TexID);
  paint_registered_measurements(&list, app, f);
  ImDrawList* lists[] = {&list};
  ImDrawData data;
  data.Valid = true;
  data.CmdLists = lists;
  data.CmdListsCount = 1;
  data.TotalVtxCount = list.VtxBuffer.Size;
  data.TotalIdxCount = list.IdxBuffer.Size;
  data.DisplayPos = ImVec2(f.rect.min_x, f.rect.min_y);
  data.DisplaySize = ImVec2(f.rect.width(), f.rect.height());
  data.FramebufferScale =
      ImVec2(static_cast<float>(pixels[0]) / f.rect.width(), static_cast<float>(pixels[1]) / f.rect.height());

  GLint old_framebuffer = 0;
  glGetIntegerv(GL_FRAMEBUFFER_BINDING, &old_framebuffer);
  glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
  // The back-end blends colour by the source alpha and alpha by one: the image comes out
  // premultiplied.
  glDisable(GL_SCISSOR_TEST);
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  glClearColor(0, 0, 0, 0);
  glClear(GL_COLOR_BUFFER_BIT);
  if (list.CmdBuffer.Size > 0 && data.TotalIdxCount > 0) ImGui_ImplOpenGL3_RenderDrawData(&data);
  glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(old_framebuffer));
}

void paint_measure_image(ImDrawList* dl, const ViewFrame& f, const MeasureImage& image) {
  paint_view_image(dl, f, image.image());
}

}  // namespace zelphar
