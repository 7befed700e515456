#pragma once
// The picture under the view's painted overlays. Usually the cloud's image alone; when the
// drawing layers' image would be painted straight over it, with nothing painted between,
// the two are laid into one image whenever either changes. A still frame then paints one
// rectangle instead of two: on a software rasteriser a view-sized blended rectangle costs
// about as much as the rest of a still frame's picture.

#include <imgui.h>

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "view/view_coords.h"

namespace zelphar {

// Needs a current OpenGL 3.3 context from creation to destruction.
class ViewPicture {
 public:
  // Null with the driver's log in `error` when the program does not build.
  static std::unique_ptr<ViewPicture> create(std::string* error);
  ~ViewPicture();
  ViewPicture(const ViewPicture&) = delete;
  ViewPicture& operator=(const ViewPicture&) = delete;

  // Paints over the view rectangle of `f` the premultiplied image `lines` laid over the
  // opaque image `cloud`, both of `pixels`, each named by its texture and by how many
  // times it has been drawn. The two are laid again, when one of these changed, as the
  // GUI's painter reaches this point of its pass: sampling them earlier would make a
  // software rasteriser finish both at once, while the window's thread could go on.
  void paint(ImDrawList* dl, const ViewFrame& f, unsigned cloud, uint64_t cloud_drawn, unsigned lines,
             uint64_t lines_drawn, std::array<uint32_t, 2> pixels);
  uint64_t images_laid() const { return images_laid_; }

 private:
  ViewPicture() = default;
  static void lay_callback(const ImDrawList*, const ImDrawCmd* cmd);
  void lay();

  unsigned program_ = 0, vao_ = 0, fbo_ = 0, colour_tex_ = 0;
  int image_at_ = -1;
  std::array<uint32_t, 2> size_{0, 0};
  std::optional<std::array<uint64_t, 6>> key_;  // what the laid image holds, none before
  std::array<uint64_t, 6> wanted_{};
  uint64_t images_laid_ = 0;
};

}  // namespace zelphar
