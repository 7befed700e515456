/*
 * Turns the drawing layers' polylines into one vertex buffer and keeps the last picture drawn from
 * them in a texture. sync lays the lines end to end, converts their points in parallel and builds
 * the display chunks; draw picks a level of detail per chunk and renders the visible layers. Call
 * sync before draw: draw reads placed_ and display_ by layer position as the last sync left them.
 * upload_key_ guards the geometry and image_key_ the picture, and an upload or a new target
 * empties image_key_ so that no stale image is kept.
 */
#include "view/layer_lines.h"

#include <epoxy/gl.h>
#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include <algorithm>
#include <bit>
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

// Doubles are compared by their bits, so a NaN in the origin equals itself and does not force an
// upload at each call. Colour, width and visibility stay out because they do not touch the
// vertices. Two layers give 4 + 2 * 2 = 8 words.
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

// One line's place in the vertex buffer and, once filled, how many of its vertices could
// be placed.
struct LineSlot {
  const Polyline3d* line = nullptr;
  // Counted in vertices, not bytes.
  size_t first_vertex = 0;
  size_t placed = 0;
};

// Writes only the range from first_vertex on that belongs to this line, which is what lets lines
// run side by side. A vertex that is not finite is still stored, so the offsets of the lines after
// it hold.
void fill_line(const ViewOrigin& o, LineSlot& slot, Vec3f* positions) {
  size_t v = slot.first_vertex;
  for (const Vec3d& p : *slot.line) {
    const Vec3f q = to_single_triple(drawing_to_view(o, p));
    positions[v++] = q;
    // A point that cannot be placed breaks its line there, taking its two segments.
    slot.placed += is_finite(q);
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
  // A failed link destroys the half-made object here; its GL names are still 0, which the delete
  // calls ignore.
  if (!l->program_) return nullptr;
  l->view_proj_at_ = glGetUniformLocation(l->program_, "view_proj");
  l->colour_at_ = glGetUniformLocation(l->program_, "colour");
  GLfloat range[2] = {1, 1};
  glGetFloatv(GL_ALIASED_LINE_WIDTH_RANGE, range);
  // Both limits are raised to at least 1, so a reported range of 0.5 to 8 becomes 1 to 8.
  l->width_range_ = {std::max(range[0], 1.0f), std::max(range[1], 1.0f)};
  glGenVertexArrays(1, &l->vao_);
  // A small first target, replaced in draw once the view's size is known.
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

// The new texture does not hold the picture the old key stood for, hence the cleared key.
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
      // Lines of 3 and 5 vertices start at 0 and 3 and leave vertex_count at 8. The slot points
      // into the app's own line, so it is good only while the layers stay unchanged.
      slots.push_back({&line, vertex_count, 0});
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
  // The attribute takes the buffer bound to GL_ARRAY_BUFFER at this moment, so vbo_ has to be
  // bound before it.
  glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(Vec3f), nullptr);
  // The indices are written at each drawing, at the detail the view shows.
  ibo_ = make_gl_buffer(GL_ELEMENT_ARRAY_BUFFER, nullptr, display.indices.size() * sizeof(uint32_t),
                        GL_STREAM_DRAW);
  glBindVertexArray(0);
  glBindBuffer(GL_ARRAY_BUFFER, 0);

  placed_.assign(app.work.drawing_layers.size(), 0);
  vertices_ = 0;
  size_t slot = 0;
  // Walks the lines in the order the slots were pushed, so one running index finds each line's
  // slot.
  for (size_t l = 0; l < placed_.size(); ++l)
    for (size_t n = 0; n < app.work.drawing_layers[l].polylines.size(); ++n, ++slot) {
      vertices_ += slots[slot].placed;
      placed_[l] += slots[slot].placed;
    }
  display_ = std::move(display);
  // Same length as the full index list: a chunk's reduced copy goes to the chunk's own first
  // index.
  drawn_.resize(display_.indices.size());
  upload_key_ = std::move(key);
  uploaded_ = true;
  ++uploads_;
  image_key_.clear();
}

// A width of 2 at 1.5 pixels per point gives 3 pixels, or 1 where the driver's range ends at 1.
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
  for (size_t i = 0; i < layers.size() && i < placed_.size(); ++i) {
    // Skipped layers add nothing to the key, so recolouring a hidden layer redraws nothing.
    if (!layers[i].visible || placed_[i] == 0) continue;
    shown_ = true;
    add_key_bytes(key, i);
    add_key_bytes(key, layers[i].colour);
    add_key_bytes(key, layer_line_width(layers[i]));
  }
  // The old image and its key stay, so showing the same layers again in the same view needs no
  // drawing.
  if (!shown_) return;
  // Comes before the key comparison because make_target clears image_key_.
  if (pixels != size_) make_target(pixels);
  if (key == image_key_) return;
  image_key_ = std::move(key);
  ++images_drawn_;

  GLint old_viewport[4];
  glGetIntegerv(GL_VIEWPORT, old_viewport);
  bind_image_target(fbo_, size_);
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
  for (size_t i = 0; i < layers.size() && i < placed_.size(); ++i) {
    if (layers[i].visible && placed_[i] > 0) {
      // Half the line's width plus a pixel, so that a chunk just outside the view is kept when its
      // stroke reaches in: a width of 4 gives 3.
      const float margin = line_width(layers[i], pixels_per_point) / 2 + 1;
      for (const DisplayChunk& chunk : display_.layers[i]) {
        const float tolerance = display_tolerance(chunk, view_proj, size_, margin);
        if (tolerance >= 0) shown.push_back({&chunk, tolerance});
      }
    }
    // Hidden layers get an end too, so the position here stays the layer's index: 2 chunks, a
    // hidden layer and 3 chunks give 2, 2, 5.
    layer_ends.push_back(shown.size());
  }
  tbb::parallel_for(size_t{0}, shown.size(), [&](size_t k) {
    shown[k].count =
        copy_at_tolerance(display_, *shown[k].chunk, shown[k].tolerance, &drawn_[shown[k].chunk->first]);
  });
  // The whole array is sent, including leftovers behind the shortened chunks; the counts below
  // keep those from being drawn.
  glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(drawn_.size() * sizeof(uint32_t)),
               drawn_.data(), GL_STREAM_DRAW);
  indices_drawn_ = 0;
  for (size_t i = 0, k = 0; i < layer_ends.size(); ++i) {
    counts.clear();
    offsets.clear();
    for (; k < layer_ends[i]; ++k) {
      counts.push_back(static_cast<GLsizei>(shown[k].count));
      // Offsets are in bytes: a chunk whose first index is 100 starts at 400.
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
