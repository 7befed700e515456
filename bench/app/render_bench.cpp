// Frame time of the 3-D view at 1200 x 760 under SDL's offscreen driver: the renderer's
// point pass and eye-dome pass, the GUI drawing the view image, beside a bare draw of the
// same points (GL_POINTS of the same on-screen size, a shader that only writes a colour).
// Goal: the whole frame within 1.3x of the bare draw.

#include <chrono>
#include <cmath>
#include <cstdio>
#include <vector>

#include "bench_window.h"
#include "terrain_view.h"
#include "view/render.h"

using namespace zelphar;
using namespace zelphar_bench;

namespace {

constexpr uint32_t kWidth = 1200, kHeight = 760;
constexpr int kFrames = 3;

// Every seventh point a tree 8 m above the ground.
void ground_and_trees(size_t i, PointVertex& p) {
  // Index 0 counts as a tree, so points 0, 7, 14 and so on get class 5 and the rest class 2; of
  // 1,000,000 points 142,858 are trees. The ground positions are random, so the trees lie
  // scattered over the hills.
  const bool tree = i % 7 == 0;
  p.class_id = tree ? 5u : 2u;
  if (tree) p.center[2] += 8.0f;
}

// Holds the OpenGL names of the baseline draw. It has no destructor, so each make_bare needs a
// free_bare while the context still exists.
struct Bare {
  GLuint prog = 0, vao = 0, vbo = 0, fbo = 0, colour = 0, depth = 0;
  GLsizei count = 0;
};

GLuint shader(GLenum stage, const char* src) {
  GLuint s = glCreateShader(stage);
  glShaderSource(s, 1, &src, nullptr);
  glCompileShader(s);
  return s;
}

Bare make_bare(const std::vector<PointVertex>& pts) {
  Bare b;
  // The depth is remapped for OpenGL's clip range: a z of 0 becomes -w and a z of w stays w. The
  // point size of 3.0 matches the 3.0f given to draw_frame; change both together or the ratio
  // compares different pixel loads.
  const char* vs =
      "#version 330 core\nlayout(location=0) in vec3 p; uniform mat4 vp;\n"
      "void main(){ vec4 c = vp * vec4(p,1); gl_Position = vec4(c.xy, 2.0*c.z - c.w, c.w); gl_PointSize = "
      "3.0; }";
  const char* fs = "#version 330 core\nout vec4 o; void main(){ o = vec4(0.6,0.4,0.2,1); }";
  b.prog = glCreateProgram();
  glAttachShader(b.prog, shader(GL_VERTEX_SHADER, vs));
  glAttachShader(b.prog, shader(GL_FRAGMENT_SHADER, fs));
  glLinkProgram(b.prog);
  glGenVertexArrays(1, &b.vao);
  glBindVertexArray(b.vao);
  glGenBuffers(1, &b.vbo);
  glBindBuffer(GL_ARRAY_BUFFER, b.vbo);
  // Whole PointVertex records are uploaded, although the shader reads the position alone.
  glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(pts.size() * sizeof(PointVertex)), pts.data(),
               GL_STATIC_DRAW);
  glEnableVertexAttribArray(0);
  // Offset 0 holds the position because center is the first member of PointVertex; moving it would
  // break this draw. The call also ties the currently bound buffer to the vertex array.
  glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(PointVertex), nullptr);
  glBindVertexArray(0);
  glGenTextures(1, &b.colour);
  glBindTexture(GL_TEXTURE_2D, b.colour);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, kWidth, kHeight, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
  glGenTextures(1, &b.depth);
  glBindTexture(GL_TEXTURE_2D, b.depth);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT32F, kWidth, kHeight, 0, GL_DEPTH_COMPONENT, GL_FLOAT,
               nullptr);
  glGenFramebuffers(1, &b.fbo);
  glBindFramebuffer(GL_FRAMEBUFFER, b.fbo);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, b.colour, 0);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, b.depth, 0);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  b.count = static_cast<GLsizei>(pts.size());
  return b;
}

void free_bare(Bare& b) {
  glDeleteProgram(b.prog);
  glDeleteVertexArrays(1, &b.vao);
  glDeleteBuffers(1, &b.vbo);
  glDeleteFramebuffers(1, &b.fbo);
  glDeleteTextures(1, &b.colour);
  glDeleteTextures(1, &b.depth);
}

double draw_bare(const Bare& b, const Mat4& vp) {
  // Work still queued from the GUI frame is drained first, so it isn't charged to the bare draw.
  glFinish();
  const auto t = Clock::now();
  glBindFramebuffer(GL_FRAMEBUFFER, b.fbo);
  glViewport(0, 0, kWidth, kHeight);
  // Without this the gl_PointSize written by the shader is ignored. It is switched off again after
  // the draw.
  glEnable(GL_PROGRAM_POINT_SIZE);
  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_LESS);
  glClearColor(0, 0, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  glUseProgram(b.prog);
  glUniformMatrix4fv(glGetUniformLocation(b.prog, "vp"), 1, GL_FALSE, vp.data());
  glBindVertexArray(b.vao);
  glDrawArrays(GL_POINTS, 0, b.count);
  // Draw calls only queue work; waiting here makes the returned time include the GPU's share.
  glFinish();
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  glDisable(GL_PROGRAM_POINT_SIZE);
  return ms_since(t);
}

}  // namespace

int main() {
  BenchWindow window = open_bench_window("render_bench", kWidth, kHeight);
  if (!window.gui) return 1;

  TerrainView scene = open_terrain_view(kWidth, kHeight);
  if (!scene.renderer) return 1;
  // This is a reference to the scene's own pointer, so the reset at the end empties scene.renderer
  // itself.
  std::unique_ptr<Renderer>& renderer = scene.renderer;
  const Mat4& vp = scene.view_projection;
  const ClassPalette& palette = scene.palette;
  const Vec3d eye = camera_eye(scene.camera);
  renderer->set_surface_colors({}, {float(eye.x), float(eye.y), float(eye.z), 1}, true, false);

  std::printf("%-10s %10s %10s %10s %10s %10s %8s %8s\n", "points", "point_ms", "edl_ms", "gui_ms",
              "frame_ms", "bare_ms", "frame/b", "3d/b");
  for (size_t n : {size_t{1'000'000}, size_t{10'000'000}}) {
    const std::vector<PointVertex> pts = terrain(n, ground_and_trees);
    // The renderer and the bare draw get the same points, so their times differ only by how they
    // draw.
    renderer->set_point_chunks(pts);
    Bare bare = make_bare(pts);
    double point_ms = 0, edl_ms = 0, gui_ms = 0, frame_ms = 0, bare_ms = 0;
    for (int f = -1; f < kFrames; ++f) {  // frame -1 warms up
      glFinish();
      const auto t0 = Clock::now();
      renderer->draw_frame(kWidth, kHeight, vp, 3.0f, palette);
      // Without this wait, unfinished point and eye-dome work would spill into the GUI's time.
      glFinish();
      const double render_ms = ms_since(t0);
      const PassTimes passes = renderer->last_pass_times();
      const auto t1 = Clock::now();
      ImGui_ImplOpenGL3_NewFrame();
      ImGui_ImplSDL2_NewFrame();
      ImGui::NewFrame();
      view_image_window(renderer->post_texture(), 0, kWidth, kHeight);
      render_gui(kWidth, kHeight);
      const double g = ms_since(t1);
      const double b = draw_bare(bare, vp);
      if (f < 0) continue;
      // The GPU timers split the renderer's time; where they read nothing, the whole
      // renderer time is counted as the point pass.
      const double split = passes.points_ms + passes.edl_ms;
      // The timers give only the proportion, and the measured time is shared out by it. With
      // render_ms 12 and passes of 6 and 2 ms, the points get 9 and the eye-dome pass 3, which
      // still add up to 12.
      point_ms += split > 0 ? render_ms * passes.points_ms / split : render_ms;
      edl_ms += split > 0 ? render_ms * passes.edl_ms / split : 0;
      gui_ms += g;
      // Reading the pass times falls between the two clocks and is left out of the frame.
      frame_ms += render_ms + g;
      bare_ms += b;
    }
    const double k = 1.0 / kFrames;
    // The ratios divide sums, since kFrames would cancel out. The last one leaves out the GUI and
    // compares the renderer alone.
    std::printf("%-10zu %10.2f %10.2f %10.2f %10.2f %10.2f %7.2fx %7.2fx\n", n, point_ms * k, edl_ms * k,
                gui_ms * k, frame_ms * k, bare_ms * k, frame_ms / bare_ms, (point_ms + edl_ms) / bare_ms);
    free_bare(bare);
  }
  std::printf("goal: frame within 1.3x of the bare draw\n");
  // The renderer must go while the window is open; left to the end of main, it would be destroyed
  // after close_bench_window.
  renderer.reset();
  close_bench_window(window);
  return 0;
}
