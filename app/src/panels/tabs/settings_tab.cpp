// 設定: the folder of temporary files, the class-settings file switch and the display aids.

#include <string>

#include "panels/kit/tool_buttons.h"
#include "panels/panel_widgets.h"
#include "panels/tabs/tab_frame.h"
#include "panels/titled_group.h"
#include "shell/settings.h"
#include "state/app_state.h"

namespace zelphar {
namespace {

constexpr const char* kDefaultTempFolderText = "標準（プログラムのあるフォルダ）";

void preferences_temp_folder(TabFrame& f) {
  GroupRow row(kToolRowHeight);
  // Text has no frame around it, so the row centres it by the height of one text line.
  row.next(ImGui::GetTextLineHeight());
  // Looked up on every draw, so the page keeps no copy; an empty optional shows the default text.
  const std::optional<std::string> folder = load_temp_folder_setting();
  ImGui::TextUnformatted(folder ? folder->c_str() : kDefaultTempFolderText);
  row.next();
  if (tool_button("変更…", false)) f.commands.push_back(ChooseTempFolder{});
  row.next();
  if (tool_button("標準に戻す", false)) f.commands.push_back(ResetTempFolder{});
}

void preferences_class_file_toggle(TabFrame& f) {
  GroupRow row(kToolRowHeight);
  row.next(ImGui::GetFrameHeight());
  // The state is read-only here, so the checkbox flips a local copy and the command carries the
  // new value. The session itself changes only when that command is carried out.
  bool off = f.state.session.class_settings_off;
  if (ImGui::Checkbox("分類設定ファイルを使わない", &off)) f.commands.push_back(SetClassFileOff{off});
  item_hover_text(
      "開くとき読まず、変えても書き込みません（○○.分類設定.txt "
      "はそのまま残ります）。次に点群を開くときから効きます");
}

void preferences_display_toggles(TabFrame& f) {
  GroupRow row(kToolRowHeight);
  // Serves as edit buffer and command at once. It starts from the three current values, so from
  // (true, true, false) a click on the last box sends (true, true, true) and leaves the others as
  // they were.
  SetDisplayToggles t{f.view.show_axis_arrows, f.view.show_view_buttons, f.view.right_column_visible};
  bool changed = false;
  row.next(ImGui::GetFrameHeight());
  // The |= evaluates its right side whatever `changed` holds, so the boxes below are drawn even
  // after one was clicked; a short-circuiting || would skip them for that frame.
  changed |= ImGui::Checkbox("XYZ矢印", &t.axis_arrows);
  row.next(ImGui::GetFrameHeight());
  changed |= ImGui::Checkbox("全体・上・斜めのボタン", &t.view_buttons);
  row.next(ImGui::GetFrameHeight());
  changed |= ImGui::Checkbox("右欄（データ・点情報）", &t.right_column);
  if (changed) f.commands.push_back(t);
}

}  // namespace

void SettingsTab::draw(TabFrame& f) {
  GroupRow groups;
  groups.next();
  titled_group("一時ファイルの置き場", [&] { preferences_temp_folder(f); });
  groups.next();
  titled_group("分類", [&] { preferences_class_file_toggle(f); });
  groups.next();
  titled_group("画面の表示", [&] { preferences_display_toggles(f); });
}

}  // namespace zelphar
