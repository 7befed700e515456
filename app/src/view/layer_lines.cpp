#include "view/layer_lines.h"

#include <epoxy/gl.h>
#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include <algorithm>
#include <bit>
#include <cfloat>
#include <cmath>
#include <cstring>

#include "dialogs/layer_windows_logic.h"
#include "overlays/display_levels.h"
#include "state/app_state.h"
#include "view/gl_program.h"
#include "view/image_key.h"
#include "view/premultiplied_paint.h"

namespace zelphar {
namespace {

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

struct LineBox {
  Vec3f low{FLT_MAX, FLT_MAX, FLT_MAX}, high{-FLT_MAX, -FLT_MAX, -FLT_MAX};
  size_t placed = 0;  // vertices that could be placed
};

// One line's place in the vertex buffer and, once filled, its box.
struct LineSlot {
  const Polyline3d* line = nullptr;
  size_t first_vertex = 0;
  LineBox box;
};

void fill_line(const ViewOrigin& o, LineSlot& slot, Vec3f* positions) {
  size_t v = slot.first_vertex;
  LineBox& b = slot.box;
  for (const Vec3d& p : *slot.line) {
    const Vec3f q = to_single_triple(drawing_to_view(o, p));
    positions[v++] = q;
    // A point that cannot be placed breaks its line there, taking its two segments.
    if (!is_finite(q)) continue;
    ++b.placed;
    b.low = {std::min(b.low.x, q.x), std::min(b.low.y, q.y), std::min(b.low.z, q.z)};
    b.high = {std::max(b.high.x, q.x), std::max(b.high.y, q.y), std::max(b.high.z, q.z)};
  }
}

void fill_lines(const ViewOrigin& o, std::vector<LineSlot>& slots, Vec3f* positions) {
  tbb::parallel_for(tbb::blocked_range<size_t>(0, slots.size(), 64),
                    [&](const tbb::blocked_range<size_t>& r) {
                      for (size_t k = r.begin(); k != r.end(); ++k) fill_line(o, slots[k], positions);
                    });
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
  make_image_target(pixels, fbo_, colour_tex_);
  size_ = pixels;
  image_key_.clear();
}

void LayerLines::sync(const AppState& app) {
  std::vector<uint64_t> key = upload_key(app);
  if (uploaded_ && key == upload_key_) return;
  const ViewOrigin o = view_origin_of(app);
  // Every line gets its place in the vertex buffer first; the lines are then converted
  // side by side, and the drawing copies are made from the converted vertices.
  std::vector<LineSlot> slots;
  std::vector<std::vector<LineSpan>> spans(app.work.drawing_layers.size());
  size_t vertex_count = 0;
  for (size_t l = 0; l < app.work.drawing_layers.size(); ++l)
    for (const Polyline3d& line : app.work.drawing_layers[l].polylines) {
      slots.push_back({&line, vertex_count, {}});
      spans[l].push_back({static_cast<uint32_t>(vertex_count), static_cast<uint32_t>(line.size())});
      vertex_count += line.size();
    }
  std::vector<Vec3f> positions(vertex_count);
  fill_lines(o, slots, positions.data());
  DisplayLines display = build_display_lines(positions, spans);

  glBindVertexArray(vao_);
  const GLuint old[] = {vbo_, ibo_};
  glDeleteBuffers(2, old);
  vbo_ = make_gl_buffer(GL_ARRAY_BUFFER, positions.data(), vertex_count * sizeof(Vec3f), GL_STATIC_DRAW);
  glEnableVertexAttribArray(0);
  glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(Vec3f), nullptr);
  // The indices are written at each drawing, at the detail the view shows.
  ibo_ = make_gl_buffer(GL_ELEMENT_ARRAY_BUFFER, nullptr, display.indices.size() * sizeof(uint32_t),
                        GL_STREAM_DRAW);
  glBindVertexArray(0);
  glBindBuffer(GL_ARRAY_BUFFER, 0);

  ranges_.assign(app.work.drawing_layers.size(), Range{});
  vertices_ = 0;
  size_t slot = 0;
  for (size_t l = 0; l < ranges_.size(); ++l) {
    Range& r = ranges_[l];
    for (size_t n = 0; n < app.work.drawing_layers[l].polylines.size(); ++n, ++slot) {
      const LineBox& b = slots[slot].box;
      vertices_ += b.placed;
      r.placed += b.placed;
      r.low = {std::min(r.low.x, b.low.x), std::min(r.low.y, b.low.y), std::min(r.low.z, b.low.z)};
      r.high = {std::max(r.high.x, b.high.x), std::max(r.high.y, b.high.y), std::max(r.high.z, b.high.z)};
    }
  }
  display_ = std::move(display);
  drawn_.resize(display_.indices.size());
  upload_key_ = std::move(key);
  uploaded_ = true;
  ++uploads_;
  image_key_.clear();
}

float LayerLines::line_width(const CadLayer& layer, float pixels_per_point) const {
  return std::clamp(layer_line_width(layer) * pixels_per_point, width_range_[0], width_range_[1]);
}

void LayerLines::draw(const AppState& app, const Mat4& view_proj, std::array<uint32_t, 2> pixels,
                      float pixels_per_point) {
  const std::vector<CadLayer>& layers = app.work.drawing_layers;
  std::vector<uint8_t> key;
  add_key_bytes(key, view_proj);
  add_key_bytes(key, pixels);
  add_key_bytes(key, pixels_per_point);
  shown_ = false;
  Vec3f low{FLT_MAX, FLT_MAX, FLT_MAX}, high{-FLT_MAX, -FLT_MAX, -FLT_MAX};
  float widest = 1;
  for (size_t i = 0; i < layers.size() && i < ranges_.size(); ++i) {
    const Range& r = ranges_[i];
    if (!layers[i].visible || r.placed == 0) continue;
    shown_ = true;
    add_key_bytes(key, i);
    add_key_bytes(key, layers[i].colour);
    add_key_bytes(key, layer_line_width(layers[i]));
    low = {std::min(low.x, r.low.x), std::min(low.y, r.low.y), std::min(low.z, r.low.z)};
    high = {std::max(high.x, r.high.x), std::max(high.y, r.high.y), std::max(high.z, r.high.z)};
    widest = std::max(widest, layer_line_width(layers[i]) * pixels_per_point);
  }
  if (!shown_) return;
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
  glPrimitiveRestartIndex(kLineRestart);
  std::vector<GLsizei> counts;
  std::vector<const void*> offsets;
  // Each chunk at half a pixel where it comes nearest the eye, the chunks beside the view
  // left out: the same picture from far fewer segments.
  struct Shown {
    const DisplayChunk* chunk;
    float tolerance;
    uint32_t count = 0;
  };
  std::vector<Shown> shown;
  std::vector<size_t> layer_ends;
  for (size_t i = 0; i < layers.size() && i < ranges_.size(); ++i) {
    if (layers[i].visible && ranges_[i].placed > 0) {
      const float margin = line_width(layers[i], pixels_per_point) / 2 + 1;
      for (const DisplayChunk& chunk : display_.layers[i]) {
        const float tolerance = display_tolerance(chunk, view_proj, size_, margin);
        if (tolerance >= 0) shown.push_back({&chunk, tolerance});
      }
    }
    layer_ends.push_back(shown.size());
  }
  tbb::parallel_for(size_t{0}, shown.size(), [&](size_t k) {
    shown[k].count =
        copy_at_tolerance(display_, *shown[k].chunk, shown[k].tolerance, &drawn_[shown[k].chunk->first]);
  });
  glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(drawn_.size() * sizeof(uint32_t)),
               drawn_.data(), GL_STREAM_DRAW);
  indices_drawn_ = 0;
  for (size_t i = 0, k = 0; i < layer_ends.size(); ++i) {
    counts.clear();
    offsets.clear();
    for (; k < layer_ends[i]; ++k) {
      counts.push_back(static_cast<GLsizei>(shown[k].count));
      offsets.push_back(reinterpret_cast<const void*>(uintptr_t{shown[k].chunk->first} * sizeof(uint32_t)));
      indices_drawn_ += shown[k].count;
    }
    if (counts.empty()) continue;
    const Rgb c = layers[i].colour;
    glUniform4f(colour_at_, c.r / 255.0f, c.g / 255.0f, c.b / 255.0f, 1.0f);
    glLineWidth(line_width(layers[i], pixels_per_point));
    glMultiDrawElements(GL_LINE_STRIP, counts.data(), GL_UNSIGNED_INT, offsets.data(),
                        static_cast<GLsizei>(counts.size()));
  }
  glDisable(GL_PRIMITIVE_RESTART);
  glLineWidth(1.0f);
  glBindVertexArray(0);
  glUseProgram(0);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  glViewport(old_viewport[0], old_viewport[1], old_viewport[2], old_viewport[3]);
}

void paint_layer_image(ImDrawList* dl, const ViewFrame& f, const LayerLines& lines) {
  paint_view_image(dl, f, lines.image());
}

}  // namespace zelphar
