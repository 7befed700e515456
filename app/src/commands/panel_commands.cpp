/*
 * Carries out the panel and status bar controls on the view, the session and the user's settings.
 * A display or class-file switch takes effect at once and is then saved; if saving fails it stays
 * in effect and a message says it will not last. The temp folder differs: it is only written to
 * the settings, and its message tells the user when it applies.
 */
#include "commands/panel_commands.h"

#include <algorithm>

#include "shell/messages.h"
#include "shell/settings.h"
#include "shell/update_services.h"
#include "state/app_state.h"
#include "view/view_navigation.h"
#include "zelphar/text_format.h"

namespace zelphar {
namespace {

constexpr uint32_t kTopSpeedLevel = 4;

}  // namespace

void fit_whole_cloud(ViewState& view) {
  if (!finite_box(view.cloud_box)) return;
  // Kept across the fit, so that fitting never switches the projection.
  const uint8_t ortho = view.camera.ortho;
  fit_camera_to_box(view.camera, view.cloud_box.min, view.cloud_box.max, view.view_size[0],
                    view.view_size[1]);
  view.camera.ortho = ortho;
}

void toggle_view_lock(ViewState& view) {
  view.view_locked = !view.view_locked;
  view.saved_view.reset();
}

void set_mouse_speed(ViewState& view, MouseSpeedKind which, uint32_t level) {
  // Indexed by the numeric value of MouseSpeedKind, so this order of zoom, rotation and pan must
  // match the enumerators.
  uint32_t* levels[] = {&view.zoom_speed, &view.rot_speed, &view.pan_speed};
  uint32_t& target = *levels[static_cast<size_t>(which)];
  // Clamped before the comparison: a request for 9 at level 4 changes nothing and writes no file.
  level = std::min(level, kTopSpeedLevel);
  if (target == level) return;
  target = level;
  save_mouse_speeds({view.zoom_speed, view.rot_speed, view.pan_speed});
}

void set_class_file_off(AppState& app, bool on) {
  app.session.class_settings_off = on;
  if (!save_nolayers(on)) app.messages.pending_message = std::string(kClassFileNotSavedText);
}

void set_display_toggles(AppState& app, const SetDisplayToggles& t) {
  ViewState& v = app.view;
  v.show_axis_arrows = t.axis_arrows;
  v.show_view_buttons = t.view_buttons;
  v.right_column_visible = t.right_column;
  if (!save_view_toggles({t.axis_arrows, t.view_buttons, t.right_column}))
    app.messages.pending_message = std::string(kDisplayNotSavedText);
}

void choose_temp_folder(AppState& app, UpdateServices& s) {
  if (!s.choose_temp_folder) return;
  const ChosenFile chosen = s.choose_temp_folder();
  if (chosen.error) show_message(app, *chosen.error);
  // A cancelled dialog gives neither an error nor a path and ends here without a message.
  if (!chosen.path) return;
  if (save_temp_folder_setting(*chosen.path)) {
    show_message(app, format_text(kTempFolderChangedText, *chosen.path));
  } else {
    show_message(app, kTempFolderNotSavedText);
  }
}

void reset_temp_folder(AppState& app) {
  // Saving no value stands for the standard folder. Success is silent.
  if (!save_temp_folder_setting(std::nullopt)) show_message(app, kTempFolderNotResetText);
}

bool refuse_second_work_save(AppState& app) {
  if (!app.jobs.work_file) return false;
  show_message(app, kWorkFileSaveRunningText);
  return true;
}

}  // namespace zelphar
