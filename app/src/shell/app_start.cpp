#include "shell/app_start.h"

#include "shell/settings.h"
#include "state/app_state.h"

namespace zelphar {

void set_adapter(AppState& app, const std::string& gpu_adapter, bool cpu_adapter) {
  app.view.gpu_adapter = gpu_adapter;
  app.view.display_point_limit = cpu_adapter ? kCpuDisplayPointLimit : kDisplayPointLimit;
  app.view.display_point_limit_default = app.view.display_point_limit;
}

void fill_app_state(AppState& app, const AppStartInputs& in) {
  ViewState& view = app.view;
  view.dark_theme = load_theme_is_dark();
  const ViewToggles toggles = load_view_toggles();
  view.show_axis_arrows = toggles.axis_arrows;
  view.show_view_buttons = toggles.view_buttons;
  view.right_column_visible = toggles.right_column;

  app.session.temp_area = in.temp_area;
  app.session.process_folder = in.process_folder;
  std::vector<std::string> scanned;
  if (in.temp_area) scanned.push_back(*in.temp_area);
  if (in.local_data && (!in.temp_area || *in.local_data != *in.temp_area)) scanned.push_back(*in.local_data);
  if (in.process_may_run) remove_stale_folders(scanned, in.local_data, in.pid, in.process_may_run);

  app.selftest.plan = in.plan;
  app.session.plane_zone = load_plane_zone();

  ClassTable& table = app.work.class_table;
  table = default_class_table();
  if (table.size() == 256) {
    table[255].name = "無効点";
    table[255].colour = Rgb{255, 0, 255};
  }
  set_adapter(app, in.gpu_adapter, in.cpu_adapter);
  app.session.class_settings_off = nolayers_file_present();

  if (in.plan.height_colours) view.colour_mode = ColourMode::Height;
  const MouseSpeeds speeds = load_mouse_speeds();
  view.zoom_speed = speeds.zoom;
  view.rot_speed = speeds.rotation;
  view.pan_speed = speeds.pan;
  view.edl_strength = in.plan.edl_strength;

  if (in.arguments.size() >= 2) app.session.pending_open_path = in.arguments[1];
  app.tabs.current = in.plan.tab;
}

}  // namespace zelphar
