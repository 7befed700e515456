/*
 * Fills a new AppState from saved settings, environment variables and the start inputs, and cleans
 * up its temporary files at destruction. fill_app_state does the work in one pass; set_adapter
 * stands apart because app_new calls it again once the renderer's name is known. Environment
 * values come through env_text, so text that is unset or not valid UTF-8 counts as absent, and the
 * parsers then fall back to a default.
 */
#include "app_state.h"

#include <cstdlib>
#include <cstring>

#include "zelphar/utf8.h"

namespace zelphar {

AppState::~AppState() {
  cleanup_temp_files(temp_files);
  remove_process_folder(process_folder);
}

std::optional<std::string> env_text(const char* name) {
  const char* v = std::getenv(name);
  if (v == nullptr) return std::nullopt;
  const std::string_view s(v);
  for (size_t i = 0; i < s.size();) {
    const size_t n = utf8_sequence_length(s, i);
    // Zero marks a broken sequence; leaving here also keeps the loop from standing still, since i
    // would not advance.
    if (n == 0) return std::nullopt;
    i += n;
  }
  return std::string(s);
}

// Null and unknown text both give page 1, which has no name in the table. The comparison is exact,
// so "file" gives 0 and "File" gives 1.
uint8_t tool_tab_from(const char* text) {
  if (text == nullptr) return 1;
  struct Page {
    const char* name;
    uint8_t tab;
  };
  static constexpr Page pages[] = {{"file", 0}, {"edit", 2},     {"filter", 3},  {"measure", 4},
                                   {"dens", 5}, {"analysis", 6}, {"settings", 7}};
  for (const Page& p : pages)
    if (std::strcmp(p.name, text) == 0) return p.tab;
  return 1;
}

namespace {

std::optional<float> parse_float(const std::string& text) {
  if (text.empty()) return std::nullopt;
  char* end = nullptr;
  const float v = std::strtof(text.c_str(), &end);
  // The whole text must be a number: for "0.5x" strtof stops at the x, short of the end, and the
  // result is empty.
  if (end != text.c_str() + text.size()) return std::nullopt;
  return v;
}

}  // namespace

void set_adapter(AppState& app, const std::string& gpu_adapter, bool cpu_adapter) {
  app.gpu_adapter = gpu_adapter;
  app.display_point_limit = cpu_adapter ? kCpuDisplayPointLimit : kDisplayPointLimit;
  app.display_point_limit_default = app.display_point_limit;
}

void fill_app_state(AppState& app, const AppStartInputs& in) {
  app.dark_theme = load_theme_is_dark();
  const ViewToggles view = load_view_toggles();
  app.show_axis_arrows = view.axis_arrows;
  app.show_view_buttons = view.view_buttons;
  app.right_column_visible = view.right_column;

  app.temp_area = in.temp_area;
  app.process_folder = in.process_folder;
  std::vector<std::string> scanned;
  if (in.temp_area) scanned.push_back(*in.temp_area);
  // local_data is left out when it equals temp_area, so one folder is not scanned twice.
  if (in.local_data && (!in.temp_area || *in.local_data != *in.temp_area)) scanned.push_back(*in.local_data);
  if (in.process_may_run) remove_stale_folders(scanned, in.local_data, in.pid, in.process_may_run);

  app.shot_request = env_text("ZELPHAR_SHOT");
  app.plane_zone = load_plane_zone();

  app.class_table = default_class_table();
  if (app.class_table.size() == 256) {
    app.class_table[255].name = "無効点";
    app.class_table[255].colour = Rgb{255, 0, 255};
  }
  set_adapter(app, in.gpu_adapter, in.cpu_adapter);
  app.class_settings_off = nolayers_file_present();

  if (env_text("ZELPHAR_HEIGHT")) app.colour_mode = 2;
  const MouseSpeeds speeds = load_mouse_speeds();
  app.zoom_speed = speeds.zoom;
  app.rot_speed = speeds.rotation;
  app.pan_speed = speeds.pan;
  const auto edl = env_text("ZELPHAR_EDL");
  app.edl_strength = edl ? parse_float(*edl).value_or(0.0f) : 0.0f;

  if (in.arguments.size() >= 2) app.pending_open_path = in.arguments[1];

  app.fps_test = env_text("ZELPHAR_FPS").has_value();
  const auto tab = env_text("ZELPHAR_TAB");
  app.tool_tab = tool_tab_from(tab ? tab->c_str() : nullptr);
  app.clip_test = env_text("ZELPHAR_CLIPTEST");
  app.auto_pick = env_text("ZELPHAR_AUTOPICK");
}

}  // namespace zelphar
