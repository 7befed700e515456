#pragma once
// The registered measurements as the view shows them: their lines, dots and labels are
// laid out by the GUI's painter and drawn on the GPU into an image of the view's own size,
// only when the view or a measurement changed. An unchanged frame paints one textured
// rectangle, however many measurements there are; the one being measured stays painted
// every frame over it.

#include <imgui.h>

#include <array>
#include <cstdint>
#include <vector>

#include "view/view_coords.h"

namespace zelphar {

struct AppState;

// Needs a current OpenGL 3.3 context and the GUI's OpenGL back-end from its first draw to
// its destruction.
class MeasureImage {
 public:
  MeasureImage() = default;
  ~MeasureImage();
  MeasureImage(const MeasureImage&) = delete;
  MeasureImage& operator=(const MeasureImage&) = delete;

  // Draws the visible registered measurements seen through `f` into an image of `pixels`,
  // unless the same image is already drawn. Call inside the GUI's frame.
  void draw(const AppState& app, const ViewFrame& f, std::array<uint32_t, 2> pixels);
  // The image to paint this frame: 0 when no registered measurement is shown.
  unsigned image() const { return shown_ ? colour_tex_ : 0; }
  uint64_t images_drawn() const { return images_drawn_; }

 private:
  void make_target(std::array<uint32_t, 2> pixels);

  unsigned fbo_ = 0, colour_tex_ = 0;
  std::array<uint32_t, 2> size_{0, 0};
  std::vector<uint8_t> key_;
  bool shown_ = false;
  uint64_t images_drawn_ = 0;
};

// The image over the whole view rectangle, blended premultiplied.
void paint_measure_image(ImDrawList* dl, const ViewFrame& frame, const MeasureImage& image);

}  // namespace zelphar
