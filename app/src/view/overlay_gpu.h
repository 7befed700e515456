#pragma once
// What the view's overlays keep on the GPU beside the renderer: the density images, the
// drawing layers' lines and the measurements' image. Made once the OpenGL context exists,
// dropped before it goes.

#include <memory>

#include "view/density_textures.h"
#include "view/layer_lines.h"
#include "view/measure_image.h"

namespace zelphar {

struct OverlayGpu {
  DensityTextures density;
  std::unique_ptr<LayerLines> layers;
  MeasureImage measurements;
};

}  // namespace zelphar
