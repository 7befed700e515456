#pragma once
// The application state: everything the user works on and the state of every tool,
// dialog and job. GUI-free; the App adds the renderer and the frame's update.

#include <array>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "dialog_records.h"
#include "job_slots.h"
#include "later_records.h"
#include "settings.h"
#include "temp_area.h"
#include "zelphar/camera.h"
#include "zelphar/class_table.h"
#include "zelphar/density_records.h"
#include "zelphar/edit.h"
#include "zelphar/overlay_records.h"
#include "zelphar/point_cloud.h"
#include "zelphar/region.h"

namespace zelphar {

inline constexpr uint64_t kDisplayPointLimit = 4'000'000;
inline constexpr uint64_t kCpuDisplayPointLimit = 1'000'000;
inline constexpr const char* kNoGpuText =
    "描画の準備（GPU）ができませんでした。このパソコンの画面の設定を確認してください";

struct CloudBox {
  Vec3d min{-60, -60, -4};
  Vec3d max{60, 60, 15};
};

struct AppState {
  AppState() = default;
  AppState(const AppState&) = delete;
  AppState& operator=(const AppState&) = delete;
  // Deletes the recorded temporary files that are unchanged, then this process's folder.
  ~AppState();

  // Display and rendering
  bool dark_theme = false;
  bool show_axis_arrows = true, show_view_buttons = true, right_column_visible = true;
  std::optional<std::string> font_warning;
  uint8_t colour_mode = 1;  // 0 class colours, 1 RGB, 2 by height
  float edl_strength = 0;
  uint32_t point_size_level = 1;
  std::string gpu_adapter;  // the OpenGL renderer string, for the information section
  uint64_t display_point_limit = kDisplayPointLimit;
  uint64_t display_point_limit_default = kDisplayPointLimit;
  std::array<float, 2> view_size{900, 700};
  std::array<float, 4> view_rect{
      std::numeric_limits<float>::infinity(), std::numeric_limits<float>::infinity(),
      -std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity()};
  Mat4 view_proj{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  float fps_estimate = 60;
  std::optional<later::ClippedDisplay> clipped_display, clipped_display_pending;

  // Camera and navigation
  Camera view_camera;
  CloudBox cloud_box;
  std::array<double, 2> cloud_origin{0, 0};
  double display_z_offset = 0;
  uint32_t zoom_speed = 2, rot_speed = 2, pan_speed = 2;
  double section_width = 2.0;
  std::optional<Camera> saved_view;
  bool fit_pending = false;
  bool view_locked = false;
  std::optional<Vec3d> orbit_pivot;
  std::optional<uint32_t> selected_point, hovered_point;
  uint8_t clip_shape = 0;
  double plane_height = 0;

  // Point cloud and classes
  std::optional<PointCloud> cloud;
  std::optional<CloudInfo> cloud_info;
  uint32_t pending_load_step = 1;
  uint32_t load_thin_step = 1;
  ClassTable class_table = default_class_table();
  ClassStyles class_styles{};
  std::vector<std::pair<uint8_t, uint64_t>> class_counts;
  ClassEditHistory class_history;
  std::vector<uint8_t> selection_mask;
  std::vector<uint32_t> display_subset;         // the drawn points
  std::shared_ptr<SubsetGuess> subset_guess;    // chosen beside the running load
  std::optional<uint64_t> saved_display_limit;  // while the clipping and filter pages lift it
  std::vector<uint8_t> extra_classes;           // named by the class-settings file, without points
  // Class-edit generation and imported sets at the last successful save.
  uint64_t saved_edit_generation = 0, saved_imported_sets = 0;
  bool class_settings_off = false;
  bool thinned_on_load = false;
  bool source_without_axes = false;
  bool x_is_east = false;
  uint8_t axis_choice = 2;  // 0 survey order, 1 X east, 2 not chosen
  bool import_pending = false;
  uint8_t target_class = 2;
  Rgb picked_colour{128, 128, 128};
  uint8_t colour_tolerance = 30;

  // Files and paths
  std::optional<std::string> pending_open_path;
  std::optional<std::string> source_path;
  std::optional<std::string> last_folder;
  std::optional<std::string> drawing_folder;
  std::optional<std::string> work_file_path;
  std::vector<TempFileRecord> temp_files;
  uint8_t plane_zone = 0;
  std::optional<std::string> temp_area;
  std::optional<std::string> process_folder;

  // Tools, results and overlays
  uint8_t tool_tab = 1;
  uint8_t filter_kind = 1;
  later::FilterParams filter_params;
  uint8_t select_shape = 0;
  std::vector<later::TinEntry> tins;
  std::optional<later::TinData> active_tin;
  std::vector<later::DensityResult> density_results;
  std::vector<CadLayer> drawing_layers;
  std::vector<later::DrawingEntity> drawing_entities;
  bool drawing_axes_swapped = false;
  std::vector<UnderlayImage> underlays;
  std::vector<FlightRoute> flight_routes;
  std::vector<MeasurementLine> measurements;
  std::vector<Measurement> two_point_measurements;
  std::vector<uint32_t> measure_picks;
  std::vector<Vec3d> line_points;
  std::vector<PlanPoint> range_points;
  std::optional<RegionShape> range_shape;
  bool range_keep_inside = true;
  bool range_lower_on = false, range_upper_on = false;
  double range_lower = 0, range_upper = 0, range_reference = 0;  // world heights
  std::vector<later::ImportedSet> imported_sets;
  std::array<Rgb, 4> density_colours{Rgb{230, 60, 60}, Rgb{255, 160, 40}, Rgb{200, 220, 60},
                                     Rgb{60, 190, 90}};
  std::optional<CrsChoiceDialog> crs_dialog;
  std::optional<TextColumnsDialog> text_columns_dialog;
  std::optional<later::ImportDialog> import_dialog;
  std::optional<later::ExportByClassDialog> export_dialog;
  PendingConfirm pending_confirm;  // kind -1: none
  std::optional<later::WorkContents> pending_work;

  bool exit_confirm = false, close_confirmed = false;
  std::optional<std::string> open_other_path;  // 別の点群を開く確認
  bool confirm_bypass = false;                 // set while 保存しないで開く opens
  TextLoadRequest text_format;                 // of the text cloud being loaded

  // Jobs
  JobSlots jobs;

  // Messages
  std::string status_text, tool_message, operation_message;
  std::optional<std::string> notice_text, pending_message, tin_popup_text;

  // Test hooks, taken once at construction
  std::optional<std::string> shot_request, clip_test, auto_pick;
  bool fps_test = false;
  uint32_t idle_frames = 0;
  bool save_test_done = false;
  std::optional<double> fps_start;  // seconds, the frame clock
  uint64_t fps_frames = 0;
  bool deferred_filter_start = false;  // the filter self-test's start, with the filters
  bool parcel_test_done = false;       // the parcel self-test, with the parcels
};

struct AppStartInputs {
  std::vector<std::string> arguments;  // argv, the program name first
  std::string gpu_adapter;
  bool cpu_adapter = false;  // a software rasteriser such as llvmpipe
  uint32_t pid = 0;
  std::optional<std::string> temp_area;   // as init_temp_area chose it
  std::optional<std::string> local_data;  // local_data_dir
  std::optional<std::string> process_folder;
  ProcessProbe process_may_run;
};

// The GUI-free steps of the construction, in their order: settings files, the temporary
// area's stale folders, the class table, display limit, environment hooks and the file
// given on the command line.
void fill_app_state(AppState& app, const AppStartInputs& in);

// The OpenGL renderer and whether it rasterises on the processor, which sets the display
// limit.
void set_adapter(AppState& app, const std::string& gpu_adapter, bool cpu_adapter);

// ZELPHAR_TAB's page of the tool panel.
uint8_t tool_tab_from(const char* text);

// An environment variable that is set and valid UTF-8 text.
std::optional<std::string> env_text(const char* name);

}  // namespace zelphar
