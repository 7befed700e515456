#pragma once
// The density results as the view shows them: each result's colour image as a GPU texture
// and its coarse height mesh, built once per result and again when the legend colours
// change, then painted as one textured mesh per visible result. The images are
// premultiplied, so they are painted with the premultiplied blend.

#include <imgui.h>

#include <cstdint>
#include <span>
#include <vector>

#include "state/work_state.h"
#include "view/density_display.h"
#include "view/view_coords.h"

namespace zelphar {

struct DensityTexture {
  uint64_t key = 0;  // the entry's display key
  DensityColours colours{};
  unsigned texture = 0;
  uint32_t width = 0, height = 0;  // texture pixels
  DensityMesh mesh;
  double origin_x = 0, origin_y = 0, extent_x = 0, extent_y = 0;  // the grid's plan rectangle, cloud-local
};

// Needs a current OpenGL context from construction to destruction.
class DensityTextures {
 public:
  DensityTextures() = default;
  ~DensityTextures();
  DensityTextures(const DensityTextures&) = delete;
  DensityTextures& operator=(const DensityTextures&) = delete;

  // Builds what is new or drawn in other colours; drops the images of removed results.
  void sync(std::span<const DensityEntry> results, const DensityColours& colours);
  const DensityTexture* find(uint64_t key) const;
  size_t size() const { return items_.size(); }
  uint64_t images_built() const { return built_; }

 private:
  std::vector<DensityTexture> items_;
  uint64_t built_ = 0;
};

// Every visible result: each coarse cell whose four corners project becomes a quad of the
// result's texture, white, triangles (0, 1, 2) and (0, 2, 3).
void paint_density_results(ImDrawList* dl, std::span<const DensityEntry> results, const DensityTextures& t,
                           const ViewFrame& frame);

}  // namespace zelphar
