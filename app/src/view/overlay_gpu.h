#pragma once
// What the view's overlays keep on the GPU beside the renderer: the density images and the
// drawing layers' lines. Made once the OpenGL context exists, dropped before it goes.

#include <memory>

#include "view/density_textures.h"
#include "view/layer_lines.h"

namespace zelphar {

struct OverlayGpu {
  DensityTextures density;
  std::unique_ptr<LayerLines> layers;
};

}  // namespace zelphar
