#include "view/view_picture.h"

#include <epoxy/gl.h>

#include "view/gl_program.h"
#include "view/premultiplied_paint.h"
#include "view/shaders.h"

namespace zelphar {
namespace {

// Each pixel takes its own texel, so nothing is filtered and the laid image matches the
// two painted one over the other.
const char* const kCoverFragment = R"(#version 330 core
uniform sampler2D image;
out vec4 out_colour;
void main() { out_colour = texelFetch(image, ivec2(gl_FragCoord.xy), 0); }
)";

}  // namespace

std::unique_ptr<ViewPicture> ViewPicture::create(std::string* error) {
  std::unique_ptr<ViewPicture> p(new ViewPicture());
  p->program_ = link_gl_program(shaders::kCoverVertex, kCoverFragment, error);
  if (!p->program_) return nullptr;
  p->image_at_ = glGetUniformLocation(p->program_, "image");
  glGenVertexArrays(1, &p->vao_);
  return p;
}

ViewPicture::~ViewPicture() {
  glDeleteVertexArrays(1, &vao_);
  glDeleteFramebuffers(1, &fbo_);
  glDeleteTextures(1, &colour_tex_);
  glDeleteProgram(program_);
}

void ViewPicture::paint(ImDrawList* dl, const ViewFrame& f, unsigned cloud, uint64_t cloud_drawn,
                        unsigned lines, uint64_t lines_drawn, std::array<uint32_t, 2> pixels) {
  if (pixels != size_ || !fbo_) {
    make_image_target(pixels, fbo_, colour_tex_);
    size_ = pixels;
    key_.reset();
  }
  wanted_ = {cloud, cloud_drawn, lines, lines_drawn, pixels[0], pixels[1]};
  if (key_ != wanted_) {
    dl->AddCallback(lay_callback, this);
    dl->AddCallback(ImDrawCallback_ResetRenderState, nullptr);
  }
  // The image's first row is the bottom one.
  dl->AddImage(reinterpret_cast<ImTextureID>(static_cast<intptr_t>(colour_tex_)),
               ImVec2(f.rect.min_x, f.rect.min_y), ImVec2(f.rect.max_x, f.rect.max_y), ImVec2(0, 1),
               ImVec2(1, 0));
}

void ViewPicture::lay_callback(const ImDrawList*, const ImDrawCmd* cmd) {
  static_cast<ViewPicture*>(cmd->UserCallbackData)->lay();
}

void ViewPicture::lay() {
  if (key_ == wanted_) return;
  key_ = wanted_;
  ++images_laid_;
  const auto cloud = static_cast<GLuint>(wanted_[0]), lines = static_cast<GLuint>(wanted_[2]);

  // The GUI's pass draws into whatever target is bound; it is put back afterwards.
  GLint old_framebuffer = 0, old_viewport[4];
  glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &old_framebuffer);
  glGetIntegerv(GL_VIEWPORT, old_viewport);
  bind_image_target(fbo_, size_);
  glUseProgram(program_);
  glUniform1i(image_at_, 0);
  glActiveTexture(GL_TEXTURE0);
  glBindVertexArray(vao_);
  glBindTexture(GL_TEXTURE_2D, cloud);
  glDrawArrays(GL_TRIANGLES, 0, 3);
  // The layers' image is premultiplied, as when it is painted over the view.
  set_premultiplied_blend();
  glBindTexture(GL_TEXTURE_2D, lines);
  glDrawArrays(GL_TRIANGLES, 0, 3);
  glDisable(GL_BLEND);
  glBindTexture(GL_TEXTURE_2D, 0);
  glBindVertexArray(0);
  glUseProgram(0);
  glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(old_framebuffer));
  glViewport(old_viewport[0], old_viewport[1], old_viewport[2], old_viewport[3]);
}

}  // namespace zelphar
