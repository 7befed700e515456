// 読み込めませんでした: why the last load failed.

#include <string>

#include "dialogs/dialog_widgets.h"
#include "dialogs/ui_dialogs.h"
#include "state/app_state.h"

namespace zelphar {

// Shows as long as notice_text is set. The title bar's × and 閉じる both clear `open`, so either way
// one CloseLoadError is queued after the window ends.
void draw_load_error_window(DialogFrame& f) {
  if (!f.state.messages.notice_text) return;
  const std::string text = *f.state.messages.notice_text;
  bool open = true;
  if (ImGui::Begin("読み込めませんでした", &open, kDialogFlags)) {
    ImGui::TextUnformatted(text.c_str());
    if (ImGui::Button("閉じる")) open = false;
  }
  ImGui::End();
  if (!open) f.commands.push_back(CloseLoadError{});
}

}  // namespace zelphar
