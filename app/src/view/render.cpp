/*
 * Draws points, surfaces with their edges and image underlays into an off-screen scene target with
 * reversed depth, then runs a full-screen pass that reads its colour and depth and writes the post
 * target, the picture the GUI shows. Content is uploaded by separate calls between frames, which
 * report it through changed(). A frame is skipped when its key, made of the content generation,
 * the size, the flags and the uniform blocks, equals that of the last drawn one. The OpenGL
 * context must be current for building, uploading, drawing and destroying.
 */
#include "view/render.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <chrono>
#include <cstring>

#include "view/gl_program.h"
#include "view/shaders.h"

namespace zelphar {
namespace {

constexpr GLuint kUniformsBinding = 0, kOverlayBinding = 1, kEdlBinding = 2;

// A program that doesn't use the block reports GL_INVALID_INDEX and is passed over, so the same
// binding call can be made for several programs.
void bind_block(GLuint program, const char* name, GLuint binding) {
  const GLuint index = glGetUniformBlockIndex(program, name);
  if (index != GL_INVALID_INDEX) glUniformBlockBinding(program, index, binding);
}

// Render targets are read texel by texel or shown as they are: no mipmaps, so the
// texture is complete with its one level.
GLuint make_target_texture(GLenum internal, GLenum format, GLenum type, uint32_t w, uint32_t h,
                           GLint filter) {
  GLuint t = 0;
  glGenTextures(1, &t);
  glBindTexture(GL_TEXTURE_2D, t);
  glTexImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(internal), static_cast<GLsizei>(w),
               static_cast<GLsizei>(h), 0, format, type, nullptr);
  set_bound_texture_sampling(filter);
  return t;
}

// The point program variant the uniforms ask for, by the shader's own thresholds.
int clip_shape(const Uniforms& u) {
  // The number arrives as a float, so it is cut halfway between whole values: 1.0 lies between 0.5
  // and 1.5 and gives 1, while 2.5 and above give 3.
  const float shape = u.clip_a[0];
  return shape < 0.5f ? 0 : shape < 1.5f ? 1 : shape < 2.5f ? 2 : 3;
}
int colour_mode(const Uniforms& u) {
  return u.use_rgb > 1.5f ? 2 : u.use_rgb > 0.5f ? 1 : 0;
}

// Bit 24 lies just above the 24 bits rgb_word uses, so setting it leaves the colour alone.
constexpr uint32_t kLinesOnlyBit = 1u << 24;

// Red is in bits 16 to 23, green in 8 to 15 and blue in 0 to 7: {255, 140, 0} gives 0xFF8C00.
uint32_t rgb_word(const Rgb& c) {
  return (uint32_t{c.r} << 16) | (uint32_t{c.g} << 8) | c.b;
}

}  // namespace

// The choice of clip control is settled before build, since the scene's shader sources are made
// for one depth convention or the other. If build fails, null is returned and the destructor
// releases what was already made.
std::unique_ptr<Renderer> Renderer::create(std::string* error, bool use_clip_control) {
  std::unique_ptr<Renderer> r(new Renderer());
  r->clip_control_ =
      use_clip_control && (epoxy_gl_version() >= 45 || epoxy_has_gl_extension("GL_ARB_clip_control"));
  if (!r->build(error)) return nullptr;
  return r;
}

std::string Renderer::scene_source(const char* source) const {
  return shaders::scene_source(source, clip_control_);
}

bool Renderer::build(std::string* error) {
  const auto scene_link = [&](const char* vs, const char* fs) {
    return link_gl_program(scene_source(vs).c_str(), scene_source(fs).c_str(), error);
  };
  // Each program is linked only if the one before it succeeded, so the first failure ends the
  // chain, and the single test of edl_prog_ below covers all of them.
  const unsigned first_points = point_program(0, 0, error);
  face_prog_ = first_points ? scene_link(shaders::kFaceVertex, shaders::kFaceFragment) : 0;
  edge_prog_ = face_prog_ ? scene_link(shaders::kEdgeVertex, shaders::kEdgeFragment) : 0;
  underlay_prog_ = edge_prog_ ? scene_link(shaders::kUnderlayVertex, shaders::kUnderlayFragment) : 0;
  edl_prog_ = underlay_prog_ ? link_gl_program(shaders::kCoverVertex, shaders::kEdlFragment, error) : 0;
  if (!edl_prog_) return false;
  // These shaders use no uniform block, so warm_up can draw before a frame has filled any.
  // Location 0 is where make_chunk puts the position.
  static const char* const kWarmVertex =
      "#version 330 core\nlayout(location = 0) in vec3 p;\nvoid main() { gl_Position = vec4(p, 1.0); "
      "gl_PointSize = 3.0; }\n";
  static const char* const kWarmFragment = "#version 330 core\nout vec4 o;\nvoid main() { o = vec4(0.0); }\n";
  warm_prog_ = link_gl_program(kWarmVertex, kWarmFragment, error);
  if (!warm_prog_) return false;
  for (GLuint p : {face_prog_, edge_prog_}) bind_block(p, "Uniforms", kUniformsBinding);
  bind_block(underlay_prog_, "Overlay", kOverlayBinding);
  for (GLuint p : {face_prog_, edge_prog_, underlay_prog_, edl_prog_}) bind_block(p, "Edl", kEdlBinding);
  glUseProgram(underlay_prog_);
  // The unit numbers here and below must match the texture units draw_frame binds: the image or
  // the colour on 0, the depth on 1.
  glUniform1i(glGetUniformLocation(underlay_prog_, "image"), 0);
  glUseProgram(edl_prog_);
  glUniform1i(glGetUniformLocation(edl_prog_, "colour_target"), 0);
  glUniform1i(glGetUniformLocation(edl_prog_, "depth_target"), 1);
  glUseProgram(0);

  // Only the room is made here; draw_frame writes the contents before it draws.
  uniforms_ubo_ = make_gl_buffer(GL_UNIFORM_BUFFER, nullptr, sizeof(Uniforms), GL_DYNAMIC_DRAW);
  edl_ubo_ = make_gl_buffer(GL_UNIFORM_BUFFER, nullptr, sizeof(Edl), GL_DYNAMIC_DRAW);
  glBindBuffer(GL_UNIFORM_BUFFER, 0);
  // A core profile draws nothing without a vertex array bound, so the full-screen triangle needs
  // one even though it has no attributes.
  glGenVertexArrays(1, &empty_vao_);

  // While bound to a unit, a sampler object overrides the texture's own filter and wrap settings,
  // so add_underlay need not set them on each image.
  glGenSamplers(1, &underlay_sampler_);
  glSamplerParameteri(underlay_sampler_, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glSamplerParameteri(underlay_sampler_, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  for (GLenum wrap : {GL_TEXTURE_WRAP_S, GL_TEXTURE_WRAP_T, GL_TEXTURE_WRAP_R})
    glSamplerParameteri(underlay_sampler_, wrap, GL_CLAMP_TO_EDGE);
  glSamplerParameterf(underlay_sampler_, GL_TEXTURE_MIN_LOD, 0.0f);
  glSamplerParameterf(underlay_sampler_, GL_TEXTURE_MAX_LOD, 32.0f);

  GLint max_tex = 0;
  glGetIntegerv(GL_MAX_TEXTURE_SIZE, &max_tex);
  // The limit stays between 16, the size of the first targets, and 8192, even if the driver offers
  // more or the query leaves 0.
  max_texture_ = static_cast<uint32_t>(std::clamp(max_tex, 16, 8192));
  // Small targets exist from the start, so warm_up has a framebuffer to draw into before the first
  // frame sets the real size.
  make_targets(16, 16);
  return true;
}

Renderer::~Renderer() {
  free_chunks(chunks_);
  if (clipped_chunks_) free_chunks(*clipped_chunks_);
  for (Mesh& m : meshes_) free_mesh(m);
  for (Underlay& u : underlays_) free_underlay(u);
  free_targets();
  for (GLuint p : {warm_prog_, face_prog_, edge_prog_, underlay_prog_, edl_prog_})
    if (p) glDeleteProgram(p);
  for (GLuint p : point_progs_)
    if (p) glDeleteProgram(p);
  const GLuint buffers[] = {uniforms_ubo_, edl_ubo_};
  glDeleteBuffers(2, buffers);
  glDeleteVertexArrays(1, &empty_vao_);
  glDeleteSamplers(1, &underlay_sampler_);
}

static_assert(shaders::kClipShapes * shaders::kColourModes == 12, "point_progs_ holds every variant");

// Links a variant at its first use and keeps it in its slot. With three colour modes, shape 2 and
// mode 1 share slot 2 x 3 + 1 = 7. A failed link leaves 0 there, so the next request tries again.
unsigned Renderer::point_program(int clip_shape, int colour_mode, std::string* error) {
  unsigned& p = point_progs_[static_cast<size_t>(clip_shape * shaders::kColourModes + colour_mode)];
  if (!p) {
    const std::string vs = shaders::point_vertex_source(clip_shape, colour_mode, clip_control_);
    p = link_gl_program(vs.c_str(), scene_source(shaders::kPointFragment).c_str(), error);
    if (p) {
      bind_block(p, "Uniforms", kUniformsBinding);
      bind_block(p, "Edl", kEdlBinding);
    }
  }
  return p;
}

// Setting the names back to 0 lets this run again without deleting anything twice: make_targets
// starts with it, and the destructor calls it too.
void Renderer::free_targets() {
  if (fbo_scene_) glDeleteFramebuffers(1, &fbo_scene_);
  if (fbo_post_) glDeleteFramebuffers(1, &fbo_post_);
  const GLuint textures[] = {colour_tex_, depth_tex_, post_tex_};
  glDeleteTextures(3, textures);
  fbo_scene_ = fbo_post_ = colour_tex_ = depth_tex_ = post_tex_ = 0;
}

void Renderer::make_targets(uint32_t width, uint32_t height) {
  free_targets();
  colour_tex_ = make_target_texture(GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, width, height, GL_NEAREST);
  // Float depth is finest near 0, which is where reversed depth puts the far distances.
  depth_tex_ =
      make_target_texture(GL_DEPTH_COMPONENT32F, GL_DEPTH_COMPONENT, GL_FLOAT, width, height, GL_NEAREST);
  post_tex_ = make_target_texture(GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, width, height, GL_LINEAR);
  glGenFramebuffers(1, &fbo_scene_);
  glBindFramebuffer(GL_FRAMEBUFFER, fbo_scene_);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, colour_tex_, 0);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, depth_tex_, 0);
  glGenFramebuffers(1, &fbo_post_);
  glBindFramebuffer(GL_FRAMEBUFFER, fbo_post_);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, post_tex_, 0);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  glBindTexture(GL_TEXTURE_2D, 0);
  size_ = {width, height};
  // The new textures hold no picture yet, so the next frame must be drawn even if everything else
  // is the same.
  changed();
}

// ---- point chunks ----

// A chunk of `points` records: `data`, or contents written afterwards when null.
Renderer::Chunk Renderer::make_chunk(uint32_t points, const PointVertex* data) const {
  // The vertex array records the buffer and the layout of each attribute, so drawing needs only
  // c.vao. The contents may be written later, as fill_chunks does.
  Chunk c;
  c.points = points;
  glGenVertexArrays(1, &c.vao);
  glBindVertexArray(c.vao);
  c.vbo = make_gl_buffer(GL_ARRAY_BUFFER, data, size_t{points} * sizeof(PointVertex), GL_STATIC_DRAW);
  glEnableVertexAttribArray(0);
  glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(PointVertex), nullptr);
  glEnableVertexAttribArray(1);
  // The two words after the 12-byte position are read with the integer form of the call, so the
  // shader gets their bits unconverted. The offsets 12 and 16 must follow PointVertex.
  glVertexAttribIPointer(1, 1, GL_UNSIGNED_INT, sizeof(PointVertex), reinterpret_cast<void*>(12));
  glEnableVertexAttribArray(2);
  glVertexAttribIPointer(2, 1, GL_UNSIGNED_INT, sizeof(PointVertex), reinterpret_cast<void*>(16));
  glBindVertexArray(0);
  glBindBuffer(GL_ARRAY_BUFFER, 0);
  return c;
}

void Renderer::free_chunks(std::vector<Chunk>& chunks) {
  for (Chunk& c : chunks) {
    glDeleteBuffers(1, &c.vbo);
    glDeleteVertexArrays(1, &c.vao);
  }
  chunks.clear();
}

// Makes the vertices batch by batch in the reused fill_batch_, so no copy of the whole cloud is
// held in main memory. `fill` gets the index of the batch's first point counted over all chunks,
// and must write every record of the span, which may still hold the previous batch.
void Renderer::fill_chunks(std::vector<Chunk>& chunks, size_t count, const PointVertexFill& fill) {
  size_t offset = 0;
  for (uint32_t n : chunk_sizes(count)) {
    chunks.push_back(make_chunk(n));
    // make_chunk leaves no array buffer bound, so the new one is bound again for the writes.
    glBindBuffer(GL_ARRAY_BUFFER, chunks.back().vbo);
    for (size_t done = 0; done < n; done += kPointFillBatch) {
      // The last batch of a chunk may be shorter: a chunk of two and a half batches takes three
      // rounds.
      const size_t k = std::min<size_t>(n - done, kPointFillBatch);
      fill_batch_.resize(k);
      fill(offset + done, fill_batch_);
      glBufferSubData(GL_ARRAY_BUFFER, static_cast<GLintptr>(done * sizeof(PointVertex)),
                      static_cast<GLsizeiptr>(k * sizeof(PointVertex)), fill_batch_.data());
    }
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    offset += n;
  }
}

void Renderer::upload_chunks(std::vector<Chunk>& chunks, std::span<const PointVertex> points) const {
  size_t offset = 0;
  for (uint32_t n : chunk_sizes(points.size())) {
    chunks.push_back(make_chunk(n, points.data() + offset));
    offset += n;
  }
}

// The clipped subset goes as well, because draw_frame prefers it to the full chunks and would go
// on showing the old points. Freeing before the upload also keeps two clouds from filling graphics
// memory at once.
void Renderer::drop_point_chunks() {
  changed();
  if (clipped_chunks_) free_chunks(*clipped_chunks_);
  clipped_chunks_.reset();
  free_chunks(chunks_);
}

size_t Renderer::set_point_chunks(std::span<const PointVertex> points) {
  drop_point_chunks();
  upload_chunks(chunks_, points);
  return chunks_.size();
}

size_t Renderer::set_point_chunks(size_t count, const PointVertexFill& fill) {
  drop_point_chunks();
  fill_chunks(chunks_, count, fill);
  return chunks_.size();
}

// Null takes the subset away, and the full chunks are drawn again. An empty list is different: the
// optional is then set but holds no points, so none are drawn.
void Renderer::set_clipped_subset_chunks(const PointVertexList* points) {
  changed();
  if (clipped_chunks_) free_chunks(*clipped_chunks_);
  clipped_chunks_.reset();
  if (!points) return;
  clipped_chunks_.emplace();
  upload_chunks(*clipped_chunks_, *points);
}

// Counts the full cloud, even while a clipped subset is drawn in its place.
size_t Renderer::total_chunk_points() const {
  size_t n = 0;
  for (const Chunk& c : chunks_) n += c.points;
  return n;
}

// ---- surfaces ----

Renderer::Mesh Renderer::make_mesh(std::span<const Vec3f> positions, std::span<const uint32_t> faces,
                                   std::span<const std::array<uint32_t, 2>> edges, bool built) const {
  // A placeholder keeps one small buffer of each kind so nothing is ever empty; its
  // counts of 0 keep it from being drawn.
  static const float zero_pos[3] = {0, 0, 0};
  static const uint32_t zero_faces[3] = {0, 0, 0};
  static const uint32_t zero_edge[2] = {0, 0};
  const uint32_t zero_colour = 0;
  Mesh m;
  // The index buffer's binding belongs to the vertex array, so faces and edges need one each over
  // the same positions and colour.
  glGenVertexArrays(1, &m.vao);
  glGenVertexArrays(1, &m.edge_vao);
  glBindVertexArray(m.vao);
  if (built) {
    m.positions = make_gl_buffer(GL_ARRAY_BUFFER, positions.data(), positions.size_bytes(), GL_STATIC_DRAW);
  } else {
    m.positions = make_gl_buffer(GL_ARRAY_BUFFER, zero_pos, sizeof(zero_pos), GL_STATIC_DRAW);
  }
  m.colour = make_gl_buffer(GL_ARRAY_BUFFER, &zero_colour, 4, GL_DYNAMIC_DRAW);
  auto attributes = [&] {
    glBindBuffer(GL_ARRAY_BUFFER, m.positions);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 12, nullptr);
    glBindBuffer(GL_ARRAY_BUFFER, m.colour);
    glEnableVertexAttribArray(1);
    glVertexAttribIPointer(1, 1, GL_UNSIGNED_INT, 4, nullptr);
    // With a divisor of 1 the colour advances once an instance, so a single word serves every
    // vertex. This is why draw_frame draws each mesh as one instance.
    glVertexAttribDivisor(1, 1);
  };
  attributes();
  if (built) {
    m.faces = make_gl_buffer(GL_ELEMENT_ARRAY_BUFFER, faces.data(), faces.size_bytes(), GL_STATIC_DRAW);
    m.face_count = static_cast<uint32_t>(faces.size());
  } else {
    m.faces = make_gl_buffer(GL_ELEMENT_ARRAY_BUFFER, zero_faces, sizeof(zero_faces), GL_STATIC_DRAW);
  }
  // Bound before the edge indices are made, or their buffer would replace the faces' one in m.vao.
  glBindVertexArray(m.edge_vao);
  attributes();
  if (built && !edges.empty()) {
    m.edges = make_gl_buffer(GL_ELEMENT_ARRAY_BUFFER, edges.data(), edges.size_bytes(), GL_STATIC_DRAW);
    // An index count, as the draw call takes it: two for each edge.
    m.edge_count = static_cast<uint32_t>(edges.size() * 2);
  } else {
    m.edges = make_gl_buffer(GL_ELEMENT_ARRAY_BUFFER, zero_edge, sizeof(zero_edge), GL_STATIC_DRAW);
    m.edge_count = built ? 2 : 0;  // a surface without edges gets one from vertex 0 to itself
  }
  // Unbound first, so that a later index buffer binding can't change this mesh.
  glBindVertexArray(0);
  glBindBuffer(GL_ARRAY_BUFFER, 0);
  return m;
}

void Renderer::free_mesh(Mesh& m) {
  const GLuint buffers[] = {m.positions, m.faces, m.colour, m.edges};
  glDeleteBuffers(4, buffers);
  const GLuint vaos[] = {m.vao, m.edge_vao};
  glDeleteVertexArrays(2, vaos);
  m = {};
}

// Frees the old meshes, then lets the plan choose which surfaces fit the budget. Those left out
// still get a placeholder, so mesh i stands for surface i, which set_surface_colors relies on.
// False tells the caller that not all were uploaded.
bool Renderer::upload_surfaces(std::span<const SurfaceUpload> surfaces) {
  changed();
  for (Mesh& m : meshes_) free_mesh(m);
  meshes_.clear();
  std::vector<SurfaceSizes> sizes;
  for (const SurfaceUpload& s : surfaces)
    sizes.push_back({s.positions.size(), s.face_indices.size(), s.edge_pairs.size()});
  const SurfacePlan plan = plan_surfaces(sizes, kSurfaceBudgetBytes);
  for (size_t i = 0; i < surfaces.size(); ++i)
    meshes_.push_back(
        make_mesh(surfaces[i].positions, surfaces[i].face_indices, surfaces[i].edge_pairs, plan.built[i]));
  return plan.all_uploaded;
}

void Renderer::set_surface_colors(std::span<const Rgb> colours, const std::array<float, 4>& eye,
                                  bool show_points, bool show_edges) {
  // Surplus colours are ignored, and meshes without one keep what they had.
  const size_t n = std::min(colours.size(), meshes_.size());
  // The top byte tells the edge shader that no face lies under the edge.
  const uint32_t lines_only = show_faces_ ? 0 : kLinesOnlyBit;
  for (size_t i = 0; i < n; ++i) {
    const uint32_t word = rgb_word(colours[i]) | lines_only;
    // An unchanged word costs neither an upload nor a new frame.
    if (word == meshes_[i].colour_word) continue;
    meshes_[i].colour_word = word;
    glBindBuffer(GL_ARRAY_BUFFER, meshes_[i].colour);
    glBufferSubData(GL_ARRAY_BUFFER, 0, 4, &word);
    changed();
  }
  glBindBuffer(GL_ARRAY_BUFFER, 0);
  // These three need no changed(): the eye goes into the frame's uniforms and the two flags into
  // its key.
  eye_ = eye;
  show_points_ = show_points;
  show_edges_ = show_edges;
}

// The words of the edges take this setting in set_surface_colors, so call this one first and that
// one after it.
void Renderer::set_show_faces(bool on) {
  if (on != show_faces_) changed();
  show_faces_ = on;
}

void Renderer::set_edl_params(float strength, float near, float far, bool ortho) {
  edl_ = make_edl_params(strength, near, far, ortho);
}

// ---- underlays ----

void Renderer::replace_underlay_mesh(Underlay& u, const UnderlayMesh& mesh) const {
  // A new underlay has no vertex array yet and nothing to release. The texture and the uniform
  // buffer are left alone, so a mesh can be exchanged under the same image.
  if (u.vao) {
    glDeleteBuffers(1, &u.vbo);
    glDeleteBuffers(1, &u.ibo);
    glDeleteVertexArrays(1, &u.vao);
  }
  glGenVertexArrays(1, &u.vao);
  glBindVertexArray(u.vao);
  u.vbo = make_gl_buffer(GL_ARRAY_BUFFER, mesh.vertices.data(), mesh.vertices.size() * sizeof(float),
                         GL_STATIC_DRAW);
  glEnableVertexAttribArray(0);
  glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 12, nullptr);
  // Made while the vertex array is bound, which records it as the index buffer to draw with.
  u.ibo = make_gl_buffer(GL_ELEMENT_ARRAY_BUFFER, mesh.indices.data(), mesh.indices.size() * sizeof(uint32_t),
                         GL_STATIC_DRAW);
  glBindVertexArray(0);
  glBindBuffer(GL_ARRAY_BUFFER, 0);
  u.index_count = static_cast<uint32_t>(mesh.indices.size());
}

void Renderer::free_underlay(Underlay& u) {
  const GLuint buffers[] = {u.ubo, u.vbo, u.ibo};
  glDeleteBuffers(3, buffers);
  glDeleteTextures(1, &u.texture);
  glDeleteVertexArrays(1, &u.vao);
  u = {};
}

bool Renderer::add_underlay(uint32_t width, uint32_t height, std::span<const uint8_t> rgba,
                            const UnderlayCorners& corners, double height_value) {
  // Refused before any OpenGL object is made, so a false return leaves the renderer as it was.
  if (!underlay_size_ok(width, height, rgba.size(), max_texture_)) return false;
  Underlay u;
  u.corners = corners;
  u.params.height = height_value;
  // Starts as a single cell without heights; set_underlay_mesh can put a finer one in its place.
  replace_underlay_mesh(u, build_underlay_mesh(1, {}));
  glGenTextures(1, &u.texture);
  glBindTexture(GL_TEXTURE_2D, u.texture);
  // The unpacking state belongs to the context and other code may have changed it; the image is
  // read as tightly packed rows of 4-byte pixels.
  glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, static_cast<GLsizei>(width), static_cast<GLsizei>(height), 0,
               GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
  // There is only level 0, and saying so makes the texture complete without mipmaps.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
  glBindTexture(GL_TEXTURE_2D, 0);
  u.ubo = make_gl_buffer(GL_UNIFORM_BUFFER, nullptr, sizeof(Overlay), GL_DYNAMIC_DRAW);
  glBindBuffer(GL_UNIFORM_BUFFER, 0);
  underlays_.push_back(u);
  changed();
  return true;
}

void Renderer::set_underlay_params(size_t index, bool visible, double height, float opacity, bool exchange,
                                   bool drape) {
  if (index >= underlays_.size()) return;
  // No changed() here: the overlay block built from these values and the visible flag are both
  // part of the frame's key.
  underlays_[index].params = sanitise_underlay_params(visible, height, opacity, exchange, drape);
}

void Renderer::set_underlay_mesh(size_t index, uint32_t cells, std::span<const float> heights) {
  // A bad cell count or index leaves the mesh in use untouched.
  if (cells < 1 || cells > kMaxUnderlayCells || index >= underlays_.size()) return;
  changed();
  replace_underlay_mesh(underlays_[index], build_underlay_mesh(heights.empty() ? 1 : cells, heights));
}

void Renderer::remove_underlay(size_t index) {
  if (index >= underlays_.size()) return;
  changed();
  free_underlay(underlays_[index]);
  // The OpenGL objects were deleted above because erasing the entry frees none of them. Later
  // underlays move down by one, so an index the caller kept for them must follow.
  underlays_.erase(underlays_.begin() + static_cast<std::ptrdiff_t>(index));
}

void Renderer::clear_underlays() {
  changed();
  for (Underlay& u : underlays_) free_underlay(u);
  underlays_.clear();
}

// ---- frame ----

void Renderer::warm_up(size_t points) {
  if (points == 0) return;
  // Spread over the whole target, so the rasteriser threads share the pixels.
  std::vector<PointVertex> spread(points);
  // A fixed start value gives the same spread every time; the 64-bit product wraps, which is well
  // defined for unsigned numbers.
  uint64_t s = 1;
  for (PointVertex& v : spread) {
    s = s * 6364136223846793005ULL + 1442695040888963407ULL;
    // 24 bits over 2^23, less 1, give a coordinate from -1 to just below 1: 12582912 / 8388608 - 1
    // = 0.5. x and y use separate bits of the same number.
    v = {{static_cast<float>(s >> 40) / 8388608.0f - 1.0f,
          static_cast<float>((s >> 16) & 0xFFFFFF) / 8388608.0f - 1.0f, 0.0f},
         0,
         0};
  }
  std::vector<Chunk> chunks{make_chunk(static_cast<uint32_t>(points), spread.data())};
  glBindFramebuffer(GL_FRAMEBUFFER, fbo_scene_);
  // The viewport belongs to the context, so the caller's is saved and put back at the end.
  GLint old_viewport[4];
  glGetIntegerv(GL_VIEWPORT, old_viewport);
  glViewport(0, 0, static_cast<GLsizei>(size_[0]), static_cast<GLsizei>(size_[1]));
  glUseProgram(warm_prog_);
  // Without this the size written by the vertex shader is ignored.
  glEnable(GL_PROGRAM_POINT_SIZE);
  glBindVertexArray(chunks[0].vao);
  glDrawArrays(GL_POINTS, 0, static_cast<GLsizei>(points));
  glDisable(GL_PROGRAM_POINT_SIZE);
  glBindVertexArray(0);
  glUseProgram(0);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  glViewport(old_viewport[0], old_viewport[1], old_viewport[2], old_viewport[3]);
  free_chunks(chunks);
  // Only the scene target saw them, and every drawn frame clears it first: the post
  // target the GUI shows still holds the last frame.
}

void Renderer::enable_timing(bool on) {
  timing_ = on;
}

PassTimes Renderer::last_pass_times() const {
  return pass_times_;
}

// Timer queries cost a software rasteriser 20-30 ms a million-point frame; waiting
// for each pass costs nothing there, since the eye-dome pass waits for the first anyway.
double Renderer::finish_pass(std::chrono::steady_clock::time_point& since) const {
  // Blocks until all issued commands are done, so the clock measures the drawing and not just its
  // submission. `since` moves on to now, so the next pass is measured from where this one ended.
  glFinish();
  const auto now = std::chrono::steady_clock::now();
  const double ms = std::chrono::duration<double, std::milli>(now - since).count();
  since = now;
  return ms;
}

std::vector<uint8_t> Renderer::frame_key(const Uniforms& uniforms, const Edl& edl,
                                         std::span<const Overlay> overlays) const {
  std::vector<uint8_t> key;
  const auto add = [&key](const void* data, size_t bytes) {
    const auto* b = static_cast<const uint8_t*>(data);
    key.insert(key.end(), b, b + bytes);
  };
  key.reserve(sizeof(Uniforms) + sizeof(Edl) + 64 + underlays_.size() * (sizeof(Overlay) + 1));
  // Stands for the contents of buffers and textures, which are far too large to compare. An upload
  // that didn't change it would stay unseen until something else did.
  add(&content_generation_, sizeof(content_generation_));
  add(size_.data(), sizeof(size_));
  const uint8_t flags[2] = {show_points_, show_edges_};
  add(flags, sizeof(flags));
  add(&uniforms, sizeof(uniforms));
  add(&edl, sizeof(edl));
  add(overlays.data(), overlays.size_bytes());
  for (const Underlay& u : underlays_) {
    // Added apart from the overlay blocks because draw_frame reads it straight from the
    // parameters.
    const uint8_t visible = u.params.visible;
    add(&visible, 1);
  }
  return key;
}

void Renderer::draw_frame(uint32_t width, uint32_t height, const Mat4& view_proj, float point_px,
                          std::span<const uint32_t> palette) {
  // Comes before the key is built, since both the key and the uniforms use the size actually
  // given, which may differ from the one asked for.
  const auto size = zelphar::target_size(width, height, max_texture_);
  if (size != size_) make_targets(size[0], size[1]);

  // All the blocks are computed in main memory first, so an unchanged frame returns below with
  // nothing sent to the graphics card.
  FrameInputs in;
  in.view_proj = view_proj;
  in.width = size_[0];
  in.height = size_[1];
  in.point_px = point_px;
  in.rgb_mode = rgb_mode_;
  in.elevation_mode = elevation_mode_;
  in.zrange = zrange_;
  in.eye = eye_;
  const Uniforms uniforms = build_uniforms(in, palette, clip_);
  const Edl edl{{edl_.near, edl_.far, edl_.ortho, edl_.strength},
                {static_cast<float>(size_[0]), static_cast<float>(size_[1]), 0, 0}};
  std::vector<Overlay> overlays;
  overlays.reserve(underlays_.size());
  for (const Underlay& u : underlays_)
    overlays.push_back(build_overlay(view_proj, u.corners, origin_, u.params));
  std::vector<uint8_t> key = frame_key(uniforms, edl, overlays);
  // The post target still holds the picture for an equal key. While timing is on every call draws,
  // or there would be no passes to measure.
  if (!timing_ && key == drawn_key_) return;
  drawn_key_ = std::move(key);
  ++drawn_frames_;

  glBindBuffer(GL_UNIFORM_BUFFER, uniforms_ubo_);
  glBufferSubData(GL_UNIFORM_BUFFER, 0, sizeof(Uniforms), &uniforms);
  // The scene's stages take their depth range from it too.
  glBindBuffer(GL_UNIFORM_BUFFER, edl_ubo_);
  glBufferSubData(GL_UNIFORM_BUFFER, 0, sizeof(Edl), &edl);
  // Each underlay has its own buffer, so all can be written before the pass and the drawing loop
  // only changes the binding.
  for (size_t i = 0; i < underlays_.size(); ++i) {
    glBindBuffer(GL_UNIFORM_BUFFER, underlays_[i].ubo);
    glBufferSubData(GL_UNIFORM_BUFFER, 0, sizeof(Overlay), &overlays[i]);
  }

  GLint old_viewport[4];
  glGetIntegerv(GL_VIEWPORT, old_viewport);
  auto pass_start = std::chrono::steady_clock::now();
  // Waits for the uploads and earlier work, so they aren't counted in the first pass.
  if (timing_) finish_pass(pass_start);

  glBindFramebuffer(GL_FRAMEBUFFER, fbo_scene_);
  glViewport(0, 0, static_cast<GLsizei>(size_[0]), static_cast<GLsizei>(size_[1]));
  // glClear obeys the scissor rectangle and the write masks, so these are set before it whatever
  // state the GUI left behind.
  glDisable(GL_SCISSOR_TEST);
  glDisable(GL_CULL_FACE);
  glDisable(GL_BLEND);
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  glDepthMask(GL_TRUE);
  glClearColor(0.06f, 0.07f, 0.09f, 1.0f);
  // Reversed depth: nearer is greater, the background 0.
  glClearDepth(0.0);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_GREATER);
  // Clip depth then runs from 0 to 1 and is stored as it is. The usual mapping from -1 to 1 would
  // round away the fine steps near 0 that reversed depth depends on.
  if (clip_control_) glClipControl(GL_LOWER_LEFT, GL_ZERO_TO_ONE);
  glBindBufferBase(GL_UNIFORM_BUFFER, kUniformsBinding, uniforms_ubo_);
  glBindBufferBase(GL_UNIFORM_BUFFER, kEdlBinding, edl_ubo_);

  // A variant may be linked here for the first time. If that fails only the points are left out;
  // surfaces and underlays are still drawn.
  const unsigned point_prog = point_program(clip_shape(uniforms), colour_mode(uniforms), nullptr);
  if (show_points_ && point_prog) {
    glUseProgram(point_prog);
    glEnable(GL_PROGRAM_POINT_SIZE);
    // Both vectors are lvalues of one type, so the choice is a reference and no chunk list is
    // copied.
    for (const Chunk& c : clipped_chunks_ ? *clipped_chunks_ : chunks_) {
      if (c.points == 0) continue;
      glBindVertexArray(c.vao);
      glDrawArrays(GL_POINTS, 0, static_cast<GLsizei>(c.points));
    }
    glDisable(GL_PROGRAM_POINT_SIZE);
  }
  glUseProgram(face_prog_);
  for (const Mesh& m : meshes_) {
    if (m.face_count == 0 || !show_faces_) continue;
    glBindVertexArray(m.vao);
    glDrawElementsInstanced(GL_TRIANGLES, static_cast<GLsizei>(m.face_count), GL_UNSIGNED_INT, nullptr, 1);
  }
  if (show_edges_) {
    glUseProgram(edge_prog_);
    // Edges test against the depth but don't write it, so they don't hide one another and the
    // eye-dome pass reads the depth beneath them. GEQUAL lets through an edge at the same depth as
    // its face, which GREATER would reject.
    glDepthMask(GL_FALSE);
    glDepthFunc(GL_GEQUAL);
    for (const Mesh& m : meshes_) {
      if (m.edge_count == 0) continue;
      glBindVertexArray(m.edge_vao);
      glDrawElementsInstanced(GL_LINES, static_cast<GLsizei>(m.edge_count), GL_UNSIGNED_INT, nullptr, 1);
    }
    glDepthMask(GL_TRUE);
    glDepthFunc(GL_GREATER);
  }
  if (!underlays_.empty()) {
    glUseProgram(underlay_prog_);
    glEnable(GL_BLEND);
    glBlendEquation(GL_FUNC_ADD);
    // Colour is blended by the source's alpha, while alpha itself adds up to stay at the cleared
    // 1: for 0.4 it is 0.4 + 1 x 0.6.
    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    glActiveTexture(GL_TEXTURE0);
    glBindSampler(0, underlay_sampler_);
    for (const Underlay& u : underlays_) {
      // Written as a negated comparison so that an opacity that is not a number is skipped too.
      if (!u.params.visible || !(u.params.opacity > 0)) continue;
      glBindBufferBase(GL_UNIFORM_BUFFER, kOverlayBinding, u.ubo);
      glBindTexture(GL_TEXTURE_2D, u.texture);
      glBindVertexArray(u.vao);
      glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(u.index_count), GL_UNSIGNED_INT, nullptr);
    }
    // Left bound, it would override the filtering of whatever is drawn next with unit 0.
    glBindSampler(0, 0);
    glDisable(GL_BLEND);
  }
  // Clip control is state of the whole context, so the default returns before the full-screen pass
  // and the GUI's own drawing.
  if (clip_control_) glClipControl(GL_LOWER_LEFT, GL_NEGATIVE_ONE_TO_ONE);
  if (timing_) pass_times_.points_ms = finish_pass(pass_start);

  glBindBuffer(GL_UNIFORM_BUFFER, 0);
  // The scene's framebuffer must no longer be the target here: sampling a texture while drawing
  // into it is undefined.
  glBindFramebuffer(GL_FRAMEBUFFER, fbo_post_);
  // The post framebuffer has no depth attachment, and the pass covers every pixel once.
  glDisable(GL_DEPTH_TEST);
  glClearColor(0, 0, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  glUseProgram(edl_prog_);
  glActiveTexture(GL_TEXTURE1);
  glBindTexture(GL_TEXTURE_2D, depth_tex_);
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, colour_tex_);
  glBindVertexArray(empty_vao_);
  // Three vertices without attributes: the vertex shader makes a single triangle over the whole
  // target from their numbers.
  glDrawArrays(GL_TRIANGLES, 0, 3);
  if (timing_) pass_times_.edl_ms = finish_pass(pass_start);

  glBindVertexArray(0);
  glUseProgram(0);
  // Clears both units and ends with unit 0 active, so the targets aren't left bound for sampling
  // when the next frame draws into them.
  glActiveTexture(GL_TEXTURE1);
  glBindTexture(GL_TEXTURE_2D, 0);
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, 0);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  glViewport(old_viewport[0], old_viewport[1], old_viewport[2], old_viewport[3]);
}

// Returns the picture of the last drawn frame at the target's size, 4 bytes a pixel, so draw_frame
// has to come first.
std::vector<uint8_t> Renderer::read_post_pixels() const {
  const uint32_t w = size_[0], h = size_[1];
  std::vector<uint8_t> rows(static_cast<size_t>(w) * h * 4);
  glBindFramebuffer(GL_FRAMEBUFFER, fbo_post_);
  // Rows of 4-byte pixels are always a multiple of 4 long, so this alignment adds no padding and
  // the buffer's size is exact.
  glPixelStorei(GL_PACK_ALIGNMENT, 4);
  glReadPixels(0, 0, static_cast<GLsizei>(w), static_cast<GLsizei>(h), GL_RGBA, GL_UNSIGNED_BYTE,
               rows.data());
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  // OpenGL reads from the bottom row up.
  std::vector<uint8_t> top_first(rows.size());
  const size_t stride = static_cast<size_t>(w) * 4;
  // Row y comes from row h - 1 - y: with h = 3, rows 0, 1 and 2 are taken from 2, 1 and 0.
  for (uint32_t y = 0; y < h; ++y) std::memcpy(&top_first[y * stride], &rows[(h - 1 - y) * stride], stride);
  return top_first;
}

}  // namespace zelphar
