#pragma once
// The drawing layers as the view shows them: every layer's lines in one GPU vertex and
// index buffer, with their display levels, uploaded once per change of the lines, the
// layer list, the X/Y exchange or the origin, and drawn as wide line strips into an image
// of the view's own size only when the view or a layer's look changed. The image is
// painted over the view in the overlays' order, or laid into the view's picture when
// nothing lies under it; an unchanged frame costs at most one textured rectangle, however
// many vertices the layers hold.

#include <imgui.h>

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "overlays/display_levels.h"
#include "view/view_coords.h"

namespace zelphar {

// Needs a current OpenGL 3.3 context from creation to destruction.
class LayerLines {
 public:
  // Null with the driver's log in `error` when the program does not build.
  static std::unique_ptr<LayerLines> create(std::string* error);
  ~LayerLines();
  LayerLines(const LayerLines&) = delete;
  LayerLines& operator=(const LayerLines&) = delete;

  // Uploads the lines when the layers' key changed since the last upload.
  void sync(const AppState& app);
  // Draws the visible layers with `view_proj` into an image of `pixels`, `pixels_per_point`
  // turning the layers' widths into pixels, unless the same image is already drawn.
  void draw(const AppState& app, const Mat4& view_proj, std::array<uint32_t, 2> pixels,
            float pixels_per_point);

  // The image to paint this frame: 0 when no visible layer holds a line.
  unsigned image() const { return shown_ ? colour_tex_ : 0; }
  uint64_t uploads() const { return uploads_; }
  uint64_t images_drawn() const { return images_drawn_; }
  size_t vertices() const { return vertices_; }
  // Indices the last image was drawn from, restarts included.
  size_t indices_drawn() const { return indices_drawn_; }

 private:
  LayerLines() = default;
  void make_target(std::array<uint32_t, 2> pixels);
  float line_width(const CadLayer& layer, float pixels_per_point) const;

  unsigned program_ = 0, vao_ = 0, vbo_ = 0, ibo_ = 0, fbo_ = 0, colour_tex_ = 0;
  int view_proj_at_ = -1, colour_at_ = -1;
  std::array<float, 2> width_range_{1, 1};
  std::array<uint32_t, 2> size_{0, 0};
  std::vector<uint64_t> upload_key_;
  std::vector<uint8_t> image_key_;
  std::vector<size_t> placed_;  // vertices that could be placed, one count per layer in list order
  DisplayLines display_;
  std::vector<uint32_t> drawn_;  // the indices of the last image, each chunk at its own place
  bool uploaded_ = false, shown_ = false;
  uint64_t uploads_ = 0, images_drawn_ = 0;
  size_t vertices_ = 0, indices_drawn_ = 0;
};

// The layer image over the whole view rectangle, blended premultiplied.
void paint_layer_image(ImDrawList* dl, const ViewFrame& frame, const LayerLines& lines);

}  // namespace zelphar
