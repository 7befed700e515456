#pragma once
// Installing a loaded point cloud: the work is replaced in one step on the UI thread,
// the display subset goes to the renderer, the camera is framed on the new bounds and
// the class table is completed from the class-settings file beside the cloud.

#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "jobs/load_job.h"
#include "shell/update_services.h"
#include "zelphar/class_table.h"

namespace zelphar {

struct AppState;

// The size of the display subset an install of a cloud of `points` would choose now.
uint64_t install_subset_size(const AppState& app, uint64_t points);

// Chooses the drawn subset under the display limit and uploads it.
void refresh_point_display(AppState& app, const ViewUploads& view);

// After classes changed in place: the histogram and the class list are counted again
// and the points redrawn.
void show_changed_classes(AppState& app, const ViewUploads& view);
// The same with the cloud's histogram as it stands (a chain step has just counted it).
void show_counted_classes(AppState& app, const ViewUploads& view);

// Replaces the work with the loaded cloud; `step` is the load's thinning step.
void install_loaded_cloud(AppState& app, LoadedCloud loaded, uint32_t step, const ViewUploads& view);

}  // namespace zelphar
