#pragma once
// What the tool panel's, tab bar's and status bar's controls do to the view and the
// user's settings files.

#include <functional>

#include "commands/command.h"

namespace zelphar {

struct AppState;
struct ViewState;
struct UpdateServices;

inline constexpr const char* kClassFileNotSavedText =
    "切り替えましたが、設定を保存できませんでした。次に起動したときは、元に戻ります。";
inline constexpr const char* kDisplayNotSavedText =
    "表示は切り替えましたが、設定を保存できませんでした。次に起動したときは、元に戻ります。";
inline constexpr const char* kTempFolderChangedText =
    "一時ファイルの置き場を変えました: "
    "{}（この中の「zelphar_一時」を使います。次に起動したときから変わります。終了"
    "すると中身は消えます）";
inline constexpr const char* kTempFolderNotSavedText = "置き場を保存できませんでした";
inline constexpr const char* kTempFolderNotResetText = "置き場を標準に戻せませんでした";
inline constexpr const char* kWorkFileSaveRunningText =
    "作業ファイルを保存しています。終わってから、もう一度お試しください";

// Fits the camera to the drawn points' box, keeping the projection; a box that is not
// finite (nothing drawn) leaves the camera alone.
void fit_whole_cloud(ViewState& view);
// Flips the view lock; a view a clipping tool kept is dropped.
void toggle_view_lock(ViewState& view);
// Sets one level and writes all three when it changed.
void set_mouse_speed(ViewState& view, MouseSpeedKind which, uint32_t level);
void set_class_file_off(AppState& app, bool on);
void set_display_toggles(AppState& app, const SetDisplayToggles& toggles);
void choose_temp_folder(AppState& app, UpdateServices& services);
void reset_temp_folder(AppState& app);
// A work-file save while one runs is refused with a message; true when refused.
bool refuse_second_work_save(AppState& app);

}  // namespace zelphar
