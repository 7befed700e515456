#pragma once
// What the view's overlays keep on the GPU beside the renderer: the density images, the
// drawing layers' lines, the measurements' image and the picture the layers are laid into. Made once the
// OpenGL context exists, dropped before it goes.

#include <memory>

#include "view/density_textures.h"
#include "view/layer_lines.h"
#include "view/measure_image.h"
#include "view/view_picture.h"

namespace zelphar {

struct OverlayGpu {
  DensityTextures density;
  std::unique_ptr<LayerLines> layers;
  MeasureImage measurements;
  std::unique_ptr<ViewPicture> picture;
};

}  // namespace zelphar
