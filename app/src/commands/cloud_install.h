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

struct ClassSettingsLine {
  uint8_t code = 0;
  Rgb colour;
  std::string name;
};
// "code\tred\tgreen\tblue\tname": decimal numbers with an optional "+", colours up to
// 255, codes up to 254; anything else is no line.
std::optional<ClassSettingsLine> parse_class_settings_line(std::string_view line);

// The class-settings file of a cloud: its full file name followed by ".分類設定.txt".
std::string class_settings_path_for(const std::string& cloud_path);

// The size of the display subset an install of a cloud of `points` would choose now.
uint64_t install_subset_size(const AppState& app, uint64_t points);

// Chooses the drawn subset under the display limit and uploads it.
void refresh_point_display(AppState& app, const ViewUploads& view);

// After classes changed in place: the histogram and the class list are counted again
// and the points redrawn.
void show_changed_classes(AppState& app, const ViewUploads& view);

// Replaces the work with the loaded cloud; `step` is the load's thinning step.
void install_loaded_cloud(AppState& app, LoadedCloud loaded, uint32_t step, const ViewUploads& view);

}  // namespace zelphar
