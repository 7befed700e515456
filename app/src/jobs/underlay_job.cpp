#include "jobs/underlay_job.h"

#include <array>

#include "shell/update_services.h"
#include "state/app_state.h"
#include "zelphar/drape.h"

namespace zelphar {

bool rebuild_underlay_drape(AppState& app, const ViewUploads& view, size_t index) {
  if (!app.work.cloud || index >= app.work.underlays.size()) return false;
  const PointCloud& cloud = *app.work.cloud;
  const UnderlayImage& image = app.work.underlays[index];
  std::array<PlanPoint, 4> corners;
  for (size_t k = 0; k < corners.size(); ++k) {
    const PlanCorner& c = image.corners[k];
    corners[k] = image.swap_east_north ? PlanPoint{c.y, c.x} : PlanPoint{c.x, c.y};
  }
  const std::optional<std::vector<float>> heights =
      drape_quad_heights(cloud.positions, cloud.classes, PlanPoint{cloud.origin.x, cloud.origin.y}, corners,
                         kUnderlayDrapeCells);
  if (view.set_underlay_mesh)
    view.set_underlay_mesh(index, kUnderlayDrapeCells,
                           heights ? std::span<const float>(*heights) : std::span<const float>());
  return heights.has_value();
}

}  // namespace zelphar
