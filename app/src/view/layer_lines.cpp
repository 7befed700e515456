#include "view/layer_lines.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <bit>
#include <cfloat>
#include <cmath>
#include <cstring>

#include "dialogs/layer_windows_logic.h"
#include "state/app_state.h"
#include "view/gl_program.h"
#include "view/premultiplied_paint.h"

namespace zelphar {
namespace {

constexpr uint32_t kRestart = 0xFFFFFFFFu;

// The clip z is held at 0, so nothing in front of the eye is cut by the depth range: the
// layers lie over the whole picture, as painted overlays do.
const char* const kLineVertex = R"(#version 330 core
layout(location = 0) in vec3 position;
uniform mat4 view_proj;
void main() {
  vec4 c = view_proj * vec4(position, 1.0);
  gl_Position = vec4(c.xy, 0.0, c.w);
}
)";

const char* const kLineFragment = R"(#version 330 core
uniform vec4 colour;
out vec4 out_colour;
void main() { out_colour = colour; }
)";

std::vector<uint64_t> upload_key(const AppState& app) {
  const ViewOrigin o = view_origin_of(app);
  std::vector<uint64_t> key = {o.drawing_swapped ? 1u : 0u, std::bit_cast<uint64_t>(o.x),
                               std::bit_cast<uint64_t>(o.y), std::bit_cast<uint64_t>(o.z)};
  for (const CadLayer& l : app.work.drawing_layers) {
    key.push_back(l.polylines_generation);
    key.push_back(l.polylines.size());
  }
  return key;
}

// Where the box lands in the view, widened by `margin` pixels: fractions from the
// bottom-left corner, the whole view when a corner is behind the eye.
std::array<float, 4> screen_part(const Mat4& vp, const Vec3f& low, const Vec3f& high,
                                 std::array<uint32_t, 2> pixels, float margin) {
  float x0 = 1, y0 = 1, x1 = -1, y1 = -1;
  for (int k = 0; k < 8; ++k) {
    const float p[3] = {k & 1 ? high.x : low.x, k & 2 ? high.y : low.y, k & 4 ? high.z : low.z};
    float c[4];
    for (int r = 0; r < 4; ++r) c[r] = vp[r] * p[0] + vp[4 + r] * p[1] + vp[8 + r] * p[2] + vp[12 + r];
    if (!(c[3] > kMinProjectW)) return {0, 0, 1, 1};
    x0 = std::min(x0, c[0] / c[3]);
    x1 = std::max(x1, c[0] / c[3]);
    y0 = std::min(y0, c[1] / c[3]);
    y1 = std::max(y1, c[1] / c[3]);
  }
  const float mx = 2 * margin / static_cast<float>(pixels[0]),
              my = 2 * margin / static_cast<float>(pixels[1]);
  const auto frac = [](float ndc) { return std::clamp(ndc * 0.5f + 0.5f, 0.0f, 1.0f); };
  if (!std::isfinite(x0 + x1 + y0 + y1)) return {0, 0, 1, 1};
  return {frac(x0 - mx), frac(y0 - my), frac(x1 + mx), frac(y1 + my)};
}

template <class T>
void add_bytes(std::vector<uint8_t>& key, const T& value) {
  const auto* b = reinterpret_cast<const uint8_t*>(&value);
  key.insert(key.end(), b, b + sizeof(T));
}

}  // namespace

std::unique_ptr<LayerLines> LayerLines::create(std::string* error) {
  std::unique_ptr<LayerLines> l(new LayerLines());
  l->program_ = link_gl_program(kLineVertex, kLineFragment, error);
  if (!l->program_) return nullptr;
  l->view_proj_at_ = glGetUniformLocation(l->program_, "view_proj");
  l->colour_at_ = glGetUniformLocation(l->program_, "colour");
  GLfloat range[2] = {1, 1};
  glGetFloatv(GL_ALIASED_LINE_WIDTH_RANGE, range);
  l->width_range_ = {std::max(range[0], 1.0f), std::max(range[1], 1.0f)};
  glGenVertexArrays(1, &l->vao_);
  l->make_target({16, 16});
  return l;
}

LayerLines::~LayerLines() {
  const GLuint buffers[] = {vbo_, ibo_};
  glDeleteBuffers(2, buffers);
  glDeleteVertexArrays(1, &vao_);
  glDeleteFramebuffers(1, &fbo_);
  glDeleteTextures(1, &colour_tex_);
  glDeleteProgram(program_);
}

void LayerLines::make_target(std::array<uint32_t, 2> pixels) {
  if (fbo_) glDeleteFramebuffers(1, &fbo_);
  if (colour_tex_) glDeleteTextures(1, &colour_tex_);
  glGenTextures(1, &colour_tex_);
  glBindTexture(GL_TEXTURE_2D, colour_tex_);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, static_cast<GLsizei>(pixels[0]), static_cast<GLsizei>(pixels[1]),
               0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
  set_bound_texture_sampling(GL_LINEAR);
  glBindTexture(GL_TEXTURE_2D, 0);
  glGenFramebuffers(1, &fbo_);
  glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, colour_tex_, 0);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  size_ = pixels;
  image_key_.clear();
}

void LayerLines::sync(const AppState& app) {
  std::vector<uint64_t> key = upload_key(app);
  if (uploaded_ && key == upload_key_) return;
  const ViewOrigin o = view_origin_of(app);
  std::vector<Vec3f> positions;
  std::vector<uint32_t> indices;
  ranges_.clear();
  for (const CadLayer& layer : app.work.drawing_layers) {
    Range r;
    r.first = static_cast<uint32_t>(indices.size());
    r.low = {FLT_MAX, FLT_MAX, FLT_MAX};
    r.high = {-FLT_MAX, -FLT_MAX, -FLT_MAX};
    for (const Polyline3d& line : layer.polylines) {
      for (const Vec3d& p : line) {
        const Vec3f v = to_single_triple(drawing_to_view(o, p));
        // A point that cannot be placed breaks its line there, taking its two segments.
        if (!std::isfinite(v.x) || !std::isfinite(v.y) || !std::isfinite(v.z)) {
          indices.push_back(kRestart);
          continue;
        }
        indices.push_back(static_cast<uint32_t>(positions.size()));
        positions.push_back(v);
        r.low = {std::min(r.low.x, v.x), std::min(r.low.y, v.y), std::min(r.low.z, v.z)};
        r.high = {std::max(r.high.x, v.x), std::max(r.high.y, v.y), std::max(r.high.z, v.z)};
      }
      indices.push_back(kRestart);
    }
    r.count = static_cast<uint32_t>(indices.size()) - r.first;
    ranges_.push_back(r);
  }
  glBindVertexArray(vao_);
  const GLuint old[] = {vbo_, ibo_};
  glDeleteBuffers(2, old);
  vbo_ = make_gl_buffer(GL_ARRAY_BUFFER, positions.data(), positions.size() * sizeof(Vec3f), GL_STATIC_DRAW);
  glEnableVertexAttribArray(0);
  glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(Vec3f), nullptr);
  ibo_ = make_gl_buffer(GL_ELEMENT_ARRAY_BUFFER, indices.data(), indices.size() * sizeof(uint32_t),
                        GL_STATIC_DRAW);
  glBindVertexArray(0);
  glBindBuffer(GL_ARRAY_BUFFER, 0);
  vertices_ = positions.size();
  upload_key_ = std::move(key);
  uploaded_ = true;
  ++uploads_;
  image_key_.clear();
}

void LayerLines::draw(const AppState& app, const Mat4& view_proj, std::array<uint32_t, 2> pixels,
                      float pixels_per_point) {
  const std::vector<CadLayer>& layers = app.work.drawing_layers;
  std::vector<uint8_t> key;
  add_bytes(key, view_proj);
  add_bytes(key, pixels);
  add_bytes(key, pixels_per_point);
  shown_ = false;
  Vec3f low{FLT_MAX, FLT_MAX, FLT_MAX}, high{-FLT_MAX, -FLT_MAX, -FLT_MAX};
  float widest = 1;
  for (size_t i = 0; i < layers.size() && i < ranges_.size(); ++i) {
    const Range& r = ranges_[i];
    if (!layers[i].visible || r.count == 0 || r.low.x > r.high.x) continue;
    shown_ = true;
    add_bytes(key, i);
    add_bytes(key, layers[i].colour);
    add_bytes(key, layer_line_width(layers[i]));
    low = {std::min(low.x, r.low.x), std::min(low.y, r.low.y), std::min(low.z, r.low.z)};
    high = {std::max(high.x, r.high.x), std::max(high.y, r.high.y), std::max(high.z, r.high.z)};
    widest = std::max(widest, layer_line_width(layers[i]) * pixels_per_point);
  }
  if (!shown_ || vertices_ == 0) {
    shown_ = false;
    return;
  }
  part_ = screen_part(view_proj, low, high, pixels, widest / 2 + 2);
  if (pixels != size_) make_target(pixels);
  if (key == image_key_) return;
  image_key_ = std::move(key);
  ++images_drawn_;

  GLint old_viewport[4];
  glGetIntegerv(GL_VIEWPORT, old_viewport);
  glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
  glViewport(0, 0, static_cast<GLsizei>(size_[0]), static_cast<GLsizei>(size_[1]));
  glDisable(GL_SCISSOR_TEST);
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_BLEND);
  glDisable(GL_CULL_FACE);
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  glClearColor(0, 0, 0, 0);
  glClear(GL_COLOR_BUFFER_BIT);
  glUseProgram(program_);
  glUniformMatrix4fv(view_proj_at_, 1, GL_FALSE, view_proj.data());
  glBindVertexArray(vao_);
  glEnable(GL_PRIMITIVE_RESTART);
  glPrimitiveRestartIndex(kRestart);
  for (size_t i = 0; i < layers.size() && i < ranges_.size(); ++i) {
    if (!layers[i].visible || ranges_[i].count == 0) continue;
    const Rgb c = layers[i].colour;
    glUniform4f(colour_at_, c.r / 255.0f, c.g / 255.0f, c.b / 255.0f, 1.0f);
    glLineWidth(std::clamp(layer_line_width(layers[i]) * pixels_per_point, width_range_[0], width_range_[1]));
    glDrawElements(GL_LINE_STRIP, static_cast<GLsizei>(ranges_[i].count), GL_UNSIGNED_INT,
                   reinterpret_cast<const void*>(uintptr_t{ranges_[i].first} * sizeof(uint32_t)));
  }
  glDisable(GL_PRIMITIVE_RESTART);
  glLineWidth(1.0f);
  glBindVertexArray(0);
  glUseProgram(0);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  glViewport(old_viewport[0], old_viewport[1], old_viewport[2], old_viewport[3]);
}

void paint_layer_image(ImDrawList* dl, const ViewFrame& f, const LayerLines& lines) {
  if (!lines.image()) return;
  begin_premultiplied(dl);
  // The image's first row is the bottom one.
  dl->AddImage(reinterpret_cast<ImTextureID>(static_cast<intptr_t>(lines.image())),
               ImVec2(f.rect.min_x, f.rect.min_y), ImVec2(f.rect.max_x, f.rect.max_y), ImVec2(0, 1),
               ImVec2(1, 0));
  end_premultiplied(dl);
}

}  // namespace zelphar
