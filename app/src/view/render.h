#pragma once
// The GPU renderer of the 3-D view: offscreen targets, the five pipelines and the
// per-frame passes (points, TIN faces, TIN edges, underlays, then eye-dome lighting into
// the post target the GUI shows). Needs a current OpenGL 3.3 core context; every call
// comes from the UI thread.

#include <array>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "view/render_data.h"

namespace zelphar {

struct SurfaceUpload {
  std::span<const Vec3f> positions;
  std::span<const uint32_t> face_indices;  // three per triangle
  std::span<const std::array<uint32_t, 2>> edge_pairs;
};

// Time of the last frame's passes, when timing is on (benchmarks).
struct PassTimes {
  double points_ms = 0;  // the whole first pass: points, faces, edges, underlays
  double edl_ms = 0;
};

class Renderer {
 public:
  // Builds everything; null with an error text when the shaders do not build.
  // use_clip_control false takes the depth path of drivers without glClipControl (tests).
  static std::unique_ptr<Renderer> create(std::string* error, bool use_clip_control = true);
  ~Renderer();
  Renderer(const Renderer&) = delete;
  Renderer& operator=(const Renderer&) = delete;

  void draw_frame(uint32_t width, uint32_t height, const Mat4& view_proj, float point_px,
                  std::span<const uint32_t> palette);

  // A list already whole in memory goes to the GPU straight from it.
  size_t set_point_chunks(std::span<const PointVertex> points);
  // The same for `count` points that `fill` hands over a piece at a time.
  size_t set_point_chunks(size_t count, const PointVertexFill& fill);
  void set_clipped_subset_chunks(const PointVertexList* points);  // null clears
  size_t total_chunk_points() const;
  size_t chunk_count() const { return chunks_.size(); }

  bool upload_surfaces(std::span<const SurfaceUpload> surfaces);
  void set_surface_colors(std::span<const Rgb> colours, const std::array<float, 4>& eye, bool show_points,
                          bool show_edges);
  // Faces off leaves the surfaces as their edges alone, drawn in the full surface colour
  // rather than darkened over a face. Set before set_surface_colors.
  void set_show_faces(bool on);
  void set_edl_params(float strength, float near, float far, bool ortho);
  void set_renderer_region(const std::optional<Region>& region) { clip_ = region; }

  bool add_underlay(uint32_t width, uint32_t height, std::span<const uint8_t> rgba,
                    const UnderlayCorners& corners, double height_value);
  void set_underlay_params(size_t index, bool visible, double height, float opacity, bool exchange,
                           bool drape);
  void set_underlay_mesh(size_t index, uint32_t cells, std::span<const float> heights);
  void remove_underlay(size_t index);
  void clear_underlays();
  size_t underlay_count() const { return underlays_.size(); }

  void set_origin(const Vec3d& origin) { origin_ = origin; }
  void set_zrange(float lower, float upper) { zrange_ = {lower, upper}; }
  void set_rgb_mode(bool on) { rgb_mode_ = on; }
  void set_elevation_mode(bool on) { elevation_mode_ = on; }

  uint32_t max_texture_size() const { return max_texture_; }
  std::array<uint32_t, 2> target_size() const { return size_; }
  unsigned post_texture() const { return post_tex_; }  // the GUI's texture id
  // The post target's pixels, RGBA rows from the top.
  std::vector<uint8_t> read_post_pixels() const;

  // Draws `points` throwaway points into the scene target and forgets them: a software
  // rasteriser takes the memory for its bins from the system on its first large draws,
  // which then cost a third more, so it is worth doing while a load runs.
  void warm_up(size_t points);

  // With timing on every frame is drawn; otherwise a frame whose inputs and content
  // match the last drawn one keeps the post target as it is (a software rasteriser
  // spends a tenth of a second on a million points, and idle frames change nothing).
  void enable_timing(bool on);
  PassTimes last_pass_times() const;
  // Frames actually drawn since the renderer was made.
  uint64_t drawn_frames() const { return drawn_frames_; }

 private:
  struct Chunk {
    unsigned vao = 0, vbo = 0;
    uint32_t points = 0;
  };
  struct Mesh {
    unsigned vao = 0, positions = 0, faces = 0, colour = 0, edges = 0, edge_vao = 0;
    uint32_t face_count = 0, edge_count = 0;
    uint32_t colour_word = 0;  // what the colour buffer holds
  };
  struct Underlay {
    UnderlayCorners corners{};
    unsigned ubo = 0, texture = 0, vao = 0, vbo = 0, ibo = 0;
    UnderlayParams params;
    uint32_t index_count = 0;
  };

  Renderer() = default;
  bool build(std::string* error);
  std::string scene_source(const char* source) const;
  // The point program for a clip shape and colour mode, built on first use; 0 when it
  // does not build.
  unsigned point_program(int clip_shape, int colour_mode, std::string* error);
  double finish_pass(std::chrono::steady_clock::time_point& since) const;
  void make_targets(uint32_t width, uint32_t height);
  void free_targets();
  Chunk make_chunk(uint32_t points, const PointVertex* data = nullptr) const;
  void fill_chunks(std::vector<Chunk>& chunks, size_t count, const PointVertexFill& fill);
  void upload_chunks(std::vector<Chunk>& chunks, std::span<const PointVertex> points) const;
  void drop_point_chunks();  // the drawn list and the clipped subset
  Mesh make_mesh(std::span<const Vec3f> positions, std::span<const uint32_t> faces,
                 std::span<const std::array<uint32_t, 2>> edges, bool built) const;
  void replace_underlay_mesh(Underlay& u, const UnderlayMesh& mesh) const;
  static void free_chunks(std::vector<Chunk>& chunks);
  static void free_mesh(Mesh& m);
  static void free_underlay(Underlay& u);
  std::vector<uint8_t> frame_key(const Uniforms& uniforms, const Edl& edl,
                                 std::span<const Overlay> overlays) const;
  void changed() { ++content_generation_; }

  std::array<unsigned, 12> point_progs_{};  // clip shape * colour modes + colour mode
  unsigned warm_prog_ = 0, face_prog_ = 0, edge_prog_ = 0, underlay_prog_ = 0, edl_prog_ = 0;
  unsigned uniforms_ubo_ = 0, edl_ubo_ = 0, empty_vao_ = 0, underlay_sampler_ = 0;
  unsigned fbo_scene_ = 0, fbo_post_ = 0, colour_tex_ = 0, depth_tex_ = 0, post_tex_ = 0;
  std::array<uint32_t, 2> size_{0, 0};
  uint32_t max_texture_ = 8192;
  bool clip_control_ = false;  // the clip z runs over [0, w]

  std::vector<Chunk> chunks_;
  PointVertexList fill_batch_;  // one piece of the drawn list on its way to the GPU
  std::optional<std::vector<Chunk>> clipped_chunks_;
  std::vector<Mesh> meshes_;
  std::vector<Underlay> underlays_;
  std::optional<Region> clip_;
  Vec3d origin_{};
  std::array<float, 4> eye_{0, 0, 1, 0};
  std::array<float, 2> zrange_{0, 1};
  EdlParams edl_;
  bool show_edges_ = false, show_points_ = true, show_faces_ = true, rgb_mode_ = false,
       elevation_mode_ = false;

  // What the post target shows: the key of the last drawn frame and a counter bumped by
  // every change of the GPU content the key does not hold.
  uint64_t content_generation_ = 0;
  std::vector<uint8_t> drawn_key_;
  uint64_t drawn_frames_ = 0;

  bool timing_ = false;
  PassTimes pass_times_;
};

}  // namespace zelphar
